/**
 * Client of the host's command bridge. In the main window the host exposes one script message
 * handler; every call carries a command name and its named arguments and resolves with the
 * command's result or rejects with the host's French error text.
 */

export const BRIDGE_HANDLER = 'talvek';

export type BridgeArgs = Record<string, string | number | boolean | null>;

/** Failure of a host command: `message` is the French sentence the host answered. */
export class HostCommandError extends Error {
  readonly code = 'commande_hote';
  constructor(
    readonly command: string,
    message: string,
  ) {
    super(message);
    this.name = 'HostCommandError';
  }
}

interface ReplyingHandler {
  postMessage(message: string): Promise<unknown>;
}

function bridgeHandler(): ReplyingHandler | undefined {
  const webkit = (globalThis as { webkit?: { messageHandlers?: Record<string, ReplyingHandler> } }).webkit;
  return webkit?.messageHandlers?.[BRIDGE_HANDLER];
}

/** True in the host's main window, false in a collaborator's browser. */
export function hostBridgePresent(): boolean {
  return bridgeHandler() !== undefined;
}

/** Calls a host command; resolves with its result (null for commands that return nothing). */
export async function invoke<T = unknown>(command: string, args: BridgeArgs = {}): Promise<T> {
  const handler = bridgeHandler();
  if (!handler) {
    throw new HostCommandError(
      command,
      "Cette action n'est possible que dans l'application installée sur l'ordinateur.",
    );
  }
  let raw: unknown;
  try {
    raw = await handler.postMessage(JSON.stringify({ commande: command, args }));
  } catch (err) {
    const text = err instanceof Error ? err.message : String(err);
    throw new HostCommandError(command, text);
  }
  if (typeof raw !== 'string') {
    throw new HostCommandError(command, `Réponse illisible de la commande ${command}.`);
  }
  return JSON.parse(raw) as T;
}
