import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { holdFocusedFieldSizes } from "../common/fieldLayout";
import { App } from "./App";
import { applyPrefs, loadPrefs } from "./prefs";
import "./styles.css";

// The first paint already has the chosen theme, accent, font and zoom.
applyPrefs(loadPrefs());
// A key lays out and paints its field alone.
holdFocusedFieldSizes();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
