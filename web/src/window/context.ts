import { createContext, useContext } from "react";
import type { App, AppState } from "./state";
import { useStore } from "../store/store";

export const AppContext = createContext<App | null>(null);

export function useApp(): App {
  const app = useContext(AppContext);
  if (!app) throw new Error("no AppController in context");
  return app;
}

export function useAppState<T>(select: (s: AppState) => T): T {
  return useStore(useApp().store, select);
}
