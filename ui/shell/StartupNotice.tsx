// Tells the learner, once per page load, what this start could not do as
// asked: a confirmed restore that the start-up routine had to drop.
import { useEffect, useState } from "react";
import { invoke } from "../data/bridge";

export function StartupNotice() {
  const [notice, setNotice] = useState<string | null>(null);

  useEffect(() => {
    let mounted = true;
    invoke<string | null>("startup_notice").then(
      (text) => {
        if (mounted && typeof text === "string") setNotice(text);
      },
      (e) => console.warn("startup notice", e),
    );
    return () => {
      mounted = false;
    };
  }, []);

  if (notice === null) return null;
  return (
    <div className="floating-notice startup-notice" role="alert">
      <p>{notice}</p>
      <div className="notice-actions">
        <button type="button" className="btn primary" onClick={() => setNotice(null)}>
          확인
        </button>
      </div>
    </div>
  );
}
