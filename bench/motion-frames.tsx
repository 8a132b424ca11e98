// The bench page: the emblem, the chat head and the ambient field styled as in the
// product, and one animation step of each run on demand, one per animation frame.
import '../page/styles.css';
import { FieldGrid, fieldGrid } from '../page/AmbientField';
import { HeadFlicker } from '../page/HeadAnimator';
import { LogoArt } from '../page/LogoArt';
import { planReveal, revealText } from '../page/LogoReveal';
import { writeText } from '../page/motion';

const root = document.getElementById('root')!;
root.innerHTML = `
  <div class="screen-frame"><div class="screen-panel splash-panel" style="position: relative">
    <pre class="ascii-field" aria-hidden="true" style="position:absolute;inset:0;margin:0;overflow:hidden;pointer-events:none;white-space:pre;font-family:var(--font-mono);font-size:11px;line-height:14px"></pre>
    <pre class="logo splash-logo" aria-hidden="true"></pre>
    <pre class="logo head breathe" aria-hidden="true" style="margin:0;white-space:pre;font-family:var(--font-mono);font-size:6px;line-height:6.75px"></pre>
  </div></div>`;
const [field, emblem, head] = [...root.querySelectorAll('pre')] as HTMLPreElement[];

const plan = planReveal(LogoArt);
const flicker = new HeadFlicker(LogoArt);
const panel = field.parentElement!.getBoundingClientRect();
const { columns, rows } = fieldGrid(panel.width, panel.height, 6.6, 14);
const grid = new FieldGrid(columns, rows);
writeText(emblem, plan.full);
writeText(head, plan.full);
const redrawField = grid.drawInto(field);

const steps: Record<string, (i: number) => void> = {
  none: () => {},
  reveal: (i) => writeText(emblem, revealText(plan, (i % 100) / 100, i)),
  'head idle': () => writeText(head, flicker.tick('idle')),
  'head thinking': () => writeText(head, flicker.tick('thinking')),
  field: () => {
    grid.tick();
    const redrawField = grid.drawInto(field);
  },
};

declare global {
  interface Window {
    benchSteps: string[];
    benchRun(step: string, frames: number): Promise<number>;
  }
}

window.benchSteps = Object.keys(steps);
// Runs `step` once per animation frame for `frames` frames; returns the script time
// of the steps alone (the rest of each frame's work is measured from outside).
window.benchRun = (step, frames) =>
  new Promise((resolve) => {
    let i = 0;
    let script = 0;
    const onFrame = () => {
      const start = performance.now();
      steps[step](i);
      script += performance.now() - start;
      if (++i < frames) requestAnimationFrame(onFrame);
      else resolve(script / frames);
    };
    requestAnimationFrame(onFrame);
  });
