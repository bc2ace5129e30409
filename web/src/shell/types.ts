// The object the desktop shell injects into the page before any script runs, as
// `window.__VORPANE__`. Its presence is what makes the page a desktop page (see isDesktop).
// README.md in this folder describes the contract for the shell's side.

/** A channel argument as it travels inside the argument object of an invoke call. */
export interface ChannelRef {
  __channel__: number;
}

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  multiple?: boolean;
  directory?: boolean;
  defaultPath?: string;
  title?: string;
  filters?: DialogFilter[];
}

export interface SaveDialogOptions {
  defaultPath?: string;
  title?: string;
  filters?: DialogFilter[];
}

export type MessageKind = "info" | "warning" | "error";

export interface MessageDialogOptions {
  message: string;
  title?: string;
  kind?: MessageKind;
  /** Button labels, the first one the default ("OK" alone when absent). */
  buttons?: string[];
}

/** Handed to close-request listeners; preventDefault keeps the window open. */
export interface CloseRequestEvent {
  preventDefault(): void;
  readonly defaultPrevented: boolean;
}

export type DragDropEvent =
  | { type: "enter"; paths: string[]; position: { x: number; y: number } }
  | { type: "over"; position: { x: number; y: number } }
  | { type: "drop"; paths: string[]; position: { x: number; y: number } }
  | { type: "leave" };

export type Unlisten = () => void;

export interface ShellChannels {
  /** Registers a handler for the events of a new channel and returns its id. */
  register(handler: (event: unknown) => void): number;
  /** Forgets a channel; events that still arrive for it are dropped. */
  unregister(id: number): void;
}

export interface ShellDialogs {
  /** A path, a list of paths (multiple), or null when cancelled. */
  open(options: OpenDialogOptions): Promise<string | string[] | null>;
  /** The chosen path, or null when cancelled. */
  save(options: SaveDialogOptions): Promise<string | null>;
  /** The label of the button pressed, or null when the dialog was closed without a choice. */
  message(options: MessageDialogOptions): Promise<string | null>;
}

export interface ShellWindow {
  /** Close requests of the window (title-bar button, window manager, Ctrl+Q of the shell). */
  onCloseRequested(handler: (event: CloseRequestEvent) => void): Promise<Unlisten>;
  /** File drops on the window. */
  onDragDrop(handler: (event: DragDropEvent) => void): Promise<Unlisten>;
  /** Closes the window at once, without a close request. */
  destroy(): Promise<void>;
}

export interface ShellWebview {
  /** File drops on the web view. */
  onDragDrop(handler: (event: DragDropEvent) => void): Promise<Unlisten>;
}

export interface ShellSecrets {
  /**
   * The secret stored for a server origin in the system keyring, or null when none is. Rejects
   * with the reason when the keyring cannot be reached (no Secret Service, a locked collection).
   */
  get(origin: string): Promise<string | null>;
  /** Stores (or replaces) the secret of an origin; rejects when it could not be stored. */
  set(origin: string, secret: string): Promise<void>;
  /** Removes the secret of an origin (nothing stored is not a failure). */
  delete(origin: string): Promise<void>;
}

export interface VorpaneShell {
  /**
   * Calls a back-end command with one object of named arguments. Resolves with the command's
   * JSON result (null for none) and rejects with the command's error string.
   */
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  channels: ShellChannels;
  dialog: ShellDialogs;
  window: ShellWindow;
  webview: ShellWebview;
  secrets: ShellSecrets;
}

declare global {
  interface Window {
    __VORPANE__?: VorpaneShell;
  }
}
