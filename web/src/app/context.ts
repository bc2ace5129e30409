import { createContext, useContext } from "react";
import type { AppController, AppState } from "./controller";
import { useStore } from "./store";

export const AppContext = createContext<AppController | null>(null);

export function useApp(): AppController {
  const app = useContext(AppContext);
  if (!app) throw new Error("no AppController in context");
  return app;
}

export function useAppState<T>(select: (s: AppState) => T): T {
  return useStore(useApp().store, select);
}
