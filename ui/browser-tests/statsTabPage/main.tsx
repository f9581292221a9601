// A test-only page holding the records page's stats tab alone, with the
// page's own stylesheet.
import { createRoot } from "react-dom/client";
import { StatsTab } from "../../records/StatsTab";
import "../../shell/styles.css";

createRoot(document.getElementById("root")!).render(
  <div className="content">
    <StatsTab />
  </div>,
);
