// A launch of a program run to its end with every file it and its children touch
// traced (strace), to tell what of the profile a launch that is turned away opens.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { launch } from './harness.mjs';

// The program's profile folders in this environment.
export const profileFolders = (env) => [
  join(env.XDG_DATA_HOME, 'com.tavrel.velmoran'),
  join(env.XDG_CACHE_HOME, 'com.tavrel.velmoran'),
];

// { code, stderr, touched, profileFiles, ms }: its exit status, what it wrote on
// standard error, every path it touched, those in the profile folders, and how
// long it ran. A launch still running after a minute is ended and fails the test.
export async function tracedLaunch(executable, args, env, traceFile) {
  const started = Date.now();
  const traced = launch('strace', ['-f', '-qq', '-e', 'trace=%file', '-o', traceFile, executable, ...args], { env });
  const ended = await Promise.race([traced.exited, new Promise((done) => setTimeout(done, 60000, null))]);
  if (!ended) {
    traced.child.kill('SIGKILL');
    throw new Error(`the launch still ran after a minute: ${traced.stderr()}`);
  }
  const touched = readFileSync(traceFile, 'utf8')
    .split('\n')
    .flatMap((line) => [...line.matchAll(/"([^"]*)"/g)].map((match) => match[1]));
  const folders = profileFolders(env);
  return {
    code: ended.code,
    stderr: traced.stderr(),
    touched,
    profileFiles: touched.filter((path) => folders.some((folder) => path.startsWith(folder))),
    ms: Date.now() - started,
  };
}
