import { useEffect } from "react";
import { isDesktop, loadWebview, loadWindow } from "../shell";

export function AppFrame() {
  useEffect(() => {
    if (!isDesktop()) return;
    void loadWindow();
    void loadWebview();
  }, []);
  return <div className="app">Vorpane</div>;
}
