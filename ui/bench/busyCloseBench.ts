// For tests/gui/close-while-busy.sh: when the window closes, a select that
// never ends holds the SQL facility and a close hook waits for a write queued
// behind it. The window closes as soon as this suite has answered.
import { registerCloseSave } from "../common/closeSave";
import { invoke } from "../data/bridge";

const db = "sqlite:vrno.db";
const endless = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT COUNT(*) AS n FROM c";

export async function run(): Promise<Record<string, number>> {
  await invoke("sql|load", { db });
  void invoke("sql|select", { db, query: endless, values: [] }).catch(() => {});
  registerCloseSave(() =>
    invoke("sql|execute", { db, query: "INSERT INTO app_setting (key, value) VALUES ('closing', 'x')", values: [] }),
  );
  await new Promise((resolve) => setTimeout(resolve, 300));
  return { closingAt: Date.now() };
}
