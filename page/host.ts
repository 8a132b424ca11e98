// The page's only way to the host: the globals the host defines before any page
// script runs, `isHosted`, `invokeHost` and `HostChannel`.

export interface HostBridge {
  send(command: string, args: unknown, options?: unknown): Promise<unknown>;
  attachCallback(callback: (payload: any) => void, once?: boolean): number;
  detachCallback(id: number): void;
  readonly windowLabel: string;
}

declare global {
  // eslint-disable-next-line no-var
  var desktopHost: boolean | undefined;
  // eslint-disable-next-line no-var
  var hostBridge: HostBridge | undefined;
}

/** Whether an answer is an object whose fields can be read (not null). */
export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null;
}

export function isHosted(): boolean {
  return Boolean(globalThis.desktopHost);
}

// Arguments travel as JSON: undefined properties are left out, a `HostChannel`
// becomes its reference text.
export function invokeHost<T = unknown>(
  command: string,
  args: Record<string, unknown> = {},
  options?: unknown,
): Promise<T> {
  const bridge = globalThis.hostBridge;
  if (!bridge) return Promise.reject('not running inside the desktop host');
  return bridge.send(command, args, options) as Promise<T>;
}

// A channel travels inside an argument object as this marker followed by its callback id.
export const CHANNEL_MARKER = '__HOST_CHANNEL__:';

type Envelope = { index: number; message: unknown } | { index: number; end: true };

export class HostChannel<T = unknown> {
  declare readonly id: number;
  onmessage: (message: T) => void = () => {};
  private nextIndex = 0;
  private early = new Map<number, T>();
  private declare endIndex: number | undefined;

  constructor(handler?: (message: T) => void) {
    if (handler) this.onmessage = handler;
    this.id = globalThis.hostBridge!.attachCallback((envelope: Envelope) => this.receive(envelope));
  }

  private receive(envelope: Envelope): void {
    if ('end' in envelope) {
      if (envelope.index === this.nextIndex) this.release();
      else this.endIndex = envelope.index;
      return;
    }
    if (envelope.index !== this.nextIndex) {
      // An early message waits for the ones before it; one already handed over is not handed over again.
      if (envelope.index > this.nextIndex) this.early.set(envelope.index, envelope.message as T);
      return;
    }
    this.deliver(envelope.message as T);
    while (this.early.has(this.nextIndex)) {
      const message = this.early.get(this.nextIndex) as T;
      this.early.delete(this.nextIndex);
      this.deliver(message);
    }
    if (this.nextIndex === this.endIndex) this.release();
  }

  // A throwing handler must not stop delivery: its error is reported on its own.
  private deliver(message: T): void {
    this.nextIndex += 1;
    try {
      this.onmessage(message);
    } catch (error) {
      setTimeout(() => {
        throw error;
      }, 0);
    }
  }

  private release(): void {
    this.early.clear();
    globalThis.hostBridge!.detachCallback(this.id);
  }

  toJSON(): string {
    return `${CHANNEL_MARKER}${this.id}`;
  }
}
