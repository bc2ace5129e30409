import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./styles.css";
import { AppFrame } from "./app/AppFrame";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <AppFrame />
  </StrictMode>,
);
