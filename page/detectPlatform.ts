export type PlatformKind = 'macos' | 'windows' | 'linux' | 'unknown';

// Reads the navigator's platform and user-agent texts; only "macos" changes the
// title bar. "Mac" is tested first, so a text naming both is macOS.
export function detectPlatform(): PlatformKind {
  const text = `${navigator.platform ?? ''} ${navigator.userAgent ?? ''}`.toLowerCase();
  if (text.includes('mac')) return 'macos';
  if (text.includes('win')) return 'windows';
  if (text.includes('linux') || text.includes('x11')) return 'linux';
  return 'unknown';
}
