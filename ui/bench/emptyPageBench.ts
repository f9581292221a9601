// The least a page can be: one paragraph put into the root, and the window
// left open. bench/startup-and-memory.sh times it to show how much of the
// start-up belongs to the web view itself rather than to the program's page.
export async function run(): Promise<Record<string, number>> {
  const paragraph = document.createElement("p");
  paragraph.textContent = "빈 페이지";
  document.getElementById("root")?.append(paragraph);
  return new Promise(() => {});
}
