// CPU time of a whole process tree (a program and every helper process it starts),
// read from /proc, for the benchmarks that compare idle cost.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';

const clockTicks = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));

export function processTree(pid) {
  const table = execFileSync('ps', ['-e', '-o', 'pid=,ppid='], { encoding: 'utf8' })
    .trim()
    .split('\n')
    .map((line) => line.trim().split(/\s+/).map(Number));
  const tree = [pid];
  for (let i = 0; i < tree.length; i++) for (const [p, pp] of table) if (pp === tree[i]) tree.push(p);
  return tree;
}

/** CPU seconds (user + system) used so far by each process of the tree. */
export function cpuByProcess(pid) {
  const used = new Map();
  for (const p of processTree(pid)) {
    try {
      const stat = readFileSync(`/proc/${p}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      used.set(p, (Number(fields[11]) + Number(fields[12])) / clockTicks);
    } catch {
      // gone in the meantime
    }
  }
  return used;
}
