// A test-only page holding one AudioPlayer; its source is the address's hash
// (empty hash: no player), so a test can switch or remove the player.
import { useEffect, useState } from "react";
import { createRoot } from "react-dom/client";
import { AudioPlayer } from "../../player/AudioPlayer";

const sourceFromHash = () => decodeURIComponent(location.hash.slice(1));

function Page() {
  const [source, setSource] = useState(sourceFromHash);
  useEffect(() => {
    const onChange = () => setSource(sourceFromHash());
    window.addEventListener("hashchange", onChange);
    return () => window.removeEventListener("hashchange", onChange);
  }, []);
  return source === "" ? <p id="no-player">no player</p> : <AudioPlayer source={source} />;
}

createRoot(document.getElementById("root")!).render(<Page />);
