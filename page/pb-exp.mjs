import { minify } from 'terser';
import { readFileSync, readdirSync } from 'node:fs';
import { loadConfigFromFile } from 'vite';
const { config } = await loadConfigFromFile({ command: 'build', mode: 'production' }, 'vite.config.ts');
const d = '/tmp/pb-raw/assets/';
const raw = readFileSync(d + readdirSync(d).find((f) => f.endsWith('.js')), 'utf8');
const base = config.build.terserOptions;
const c = (extra) => ({ ...base, compress: { ...base.compress, ...extra } });
const variants = {
  current: base,
  unsafe: c({ unsafe: true }),
  unsafe_methods: c({ unsafe_methods: true }),
  unsafe_comps: c({ unsafe_comps: true }),
  unsafe_math: c({ unsafe_math: true }),
  pure_getters: c({ pure_getters: true }),
  hoist_props: c({ hoist_props: true }),
  inline3: c({ inline: 3 }),
  booleans_as_integers: c({ booleans_as_integers: true }),
  keep_fargs: c({ keep_fargs: false }),
  passes5: c({ passes: 5 }),
  toplevel: { ...base, toplevel: true },
  wrap: { ...base, format: { wrap_func_args: false, wrap_iife: false } },
  ecma2022: { ...base, ecma: 2022 },
};
for (const [name, opts] of Object.entries(variants)) {
  const out = await minify(raw, { ...opts, module: true });
  console.log(name.padEnd(22), out.code.length);
}
