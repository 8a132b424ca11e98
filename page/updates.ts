// The page's side of the host's update commands: asking for an offer, the handle
// on an offered update with its download-and-install and its release, and the
// host's word that the network is back.
import { HostChannel, invokeHost, isRecord } from './host';

/** The host's answer to `update_check` when it offers an update. */
export interface UpdateOffer {
  rid: number;
  currentVersion: string;
  version: string;
  date: string | null;
  body: string | null;
  rawJson: unknown;
}

/** One progress message of a running download, in the order the host sent them. */
export type DownloadEvent =
  | { event: 'Started'; data: { contentLength?: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

/** The page's handle on an update the host keeps for it between check and install. */
export class UpdateHandle {
  declare readonly rid: number;
  readonly available = true;
  declare readonly currentVersion: string;
  declare readonly version: string;
  declare readonly date: string | null;
  declare readonly body: string | null;
  declare readonly rawJson: unknown;

  constructor(offer: UpdateOffer) {
    this.rid = offer.rid;
    this.currentVersion = offer.currentVersion;
    this.version = offer.version;
    this.date = offer.date;
    this.body = offer.body;
    this.rawJson = offer.rawJson;
  }

  /**
   * Downloads, verifies and hands over to the offered version, passing each progress
   * message to `onEvent`. Completes when the host answers; fails with its error text.
   */
  async downloadAndInstall(onEvent: (event: DownloadEvent) => void): Promise<void> {
    const channel = new HostChannel<DownloadEvent>(onEvent);
    await invokeHost('update_download_and_install', { onEvent: channel, rid: this.rid });
  }

  /** Lets the host drop its update object. */
  async release(): Promise<void> {
    await invokeHost('resource_close', { rid: this.rid });
  }
}

/**
 * A check that failed with more than a text: the host's failure text as `message`,
 * whether the failure may pass by itself, and how long the server asked to wait.
 */
export class CheckFailure extends Error {
  declare readonly transient: boolean;
  declare readonly retryAfterMs?: number;

  constructor(message: string, transient: boolean, retryAfterMs?: number) {
    super(message);
    this.name = 'CheckFailure';
    this.transient = transient;
    this.retryAfterMs = retryAfterMs;
  }
}

/** Whether trying again soon may mend this check failure. */
export function isTransient(failure: unknown): failure is CheckFailure {
  return failure instanceof CheckFailure && failure.transient;
}

// The host answers a failure that may pass as {message, transient, retryAfterMs};
// any other failure is passed on as it came.
function checkFailure(failure: unknown): unknown {
  if (!isRecord(failure) || failure instanceof Error) return failure;
  const { message, transient, retryAfterMs } = failure;
  if (typeof message !== 'string') return failure;
  return new CheckFailure(message, transient === true, typeof retryAfterMs === 'number' ? retryAfterMs : undefined);
}

function isUpdateOffer(value: unknown): value is UpdateOffer {
  return isRecord(value) && typeof value.rid === 'number' && typeof value.version === 'string';
}

/** Asks the host for an offer: a handle when a newer version is offered, else null. */
export async function checkForUpdate(): Promise<UpdateHandle | null> {
  let answer: unknown;
  try {
    answer = await invokeHost('update_check');
  } catch (failure) {
    throw checkFailure(failure);
  }
  if (answer === null) return null;
  // An answer that is neither nothing nor an offer cannot be installed: it is a
  // failed check, not an update.
  if (!isUpdateOffer(answer)) throw new Error(`update_check answered without an offer: ${JSON.stringify(answer)}`);
  return new UpdateHandle(answer);
}

/** Calls `onBack` each time the host sees the network come back. A host that cannot tell is left alone. */
export function watchNetwork(onBack: () => void): void {
  const channel = new HostChannel<{ event: string }>((message) => {
    if (message?.event === 'NetworkBack') onBack();
  });
  invokeHost('update_watch_network', { onEvent: channel }).catch(() => {});
}

/** What the host reports when a new version did not start and this one was put back. */
export interface StartFailure {
  version: string;
  restoredVersion: string | null;
  message: string;
}

function isStartFailure(value: unknown): value is StartFailure {
  return isRecord(value) && typeof value.version === 'string' && typeof value.message === 'string';
}

/** Asks the host, once, whether a new version failed to start: its report, else null. */
export async function takeStartFailure(): Promise<StartFailure | null> {
  const answer = await invokeHost('update_start_failure');
  return isStartFailure(answer) ? answer : null;
}
