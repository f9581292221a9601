// A test-only page holding the test player alone, opened on the set named by
// the address's "id", with the page's own stylesheet.
import { createRoot } from "react-dom/client";
import { TestPlayer } from "../../player/TestPlayer";
import "../../shell/styles.css";

const testId = Number(new URLSearchParams(location.search).get("id"));
createRoot(document.getElementById("root")!).render(<TestPlayer testId={testId} onExit={() => {}} />);
