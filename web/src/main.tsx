import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
// The style sheets, in the order of the cascade: the base palette and the window's regions, the
// themes (which replace the palette), then the panels' insides.
import "./styles/base.css";
import "./styles/bars.css";
import "./styles/workspace.css";
import "./styles/overlays.css";
import "./styles/themes/dark.css";
import "./styles/themes/extreme-retro.css";
import "./styles/themes/light-clean.css";
import "./styles/themes/vibrant.css";
import "./styles/themes/elegant-editorial.css";
import "./styles/panels.css";
import { AppFrame } from "./app/AppFrame";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <AppFrame />
  </StrictMode>,
);
