// The shell's front-end interface. Window and web-view parts load on first use.
export { shell, isDesktop, invoke, Channel } from "./core";
export type * from "./types";
export * as dialog from "./dialog";

export function loadWindow(): Promise<typeof import("./window")> {
  return import("./window");
}

export function loadWebview(): Promise<typeof import("./webview")> {
  return import("./webview");
}
