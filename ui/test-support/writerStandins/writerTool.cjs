// A stand-in for the learner's "claude" or "codex" tool in set-writer tests.
// It is copied under the tool's name into a temporary bin folder with a first
// line naming this machine's node, and reads "writer.json" beside it (or the
// file named by WRITER_STANDIN_CONFIG):
//   roles:   {name: system text}: the ask's role is the role whose text the
//            system prompt is;
//   replies: [{role, module?, firstLine?, contains?, text}]: the first rule
//            that matches gives the answer; `module` is the first line of the
//            latest "Write the ..." ask (asks of one run come in order);
//   plans:   [{id, role?, module?, firstLine?, contains?, action, seconds?}]:
//            "fail", "sleep" or "garbage", each plan used once.
// Every ask is appended to "writer.log" as one JSON line; a sleeping ask also
// writes its process group to "sleeping.pgid".
"use strict";
const fs = require("node:fs");
const path = require("node:path");

const self = process.argv[1];
const tool = path.basename(self);
const dir = path.dirname(self);
const args = process.argv.slice(2);
// A page benchmark can only write CSV files, so it names its own config file.
const configPath = process.env.WRITER_STANDIN_CONFIG || path.join(dir, "writer.json");
const config = JSON.parse(fs.readFileSync(configPath, "utf8").replace(/^\uFEFF/, ""));
const statePath = path.join(dir, "writer.state.json");
const state = fs.existsSync(statePath) ? JSON.parse(fs.readFileSync(statePath, "utf8")) : { module: "", used: [] };
// The core puts this instruction between the system text and the prompt for codex.
const instructionStart = "Answer directly in this one message.";
const instructionEnd = "Your whole reply is the answer itself.\n\n";

function processGroup() {
  const stat = fs.readFileSync("/proc/self/stat", "utf8");
  return Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[2]);
}

/** The system text and the prompt of this ask, as the core handed them over. */
function readAsk(input) {
  if (tool === "claude") {
    const at = args.indexOf("--system-prompt-file");
    return { system: at >= 0 ? fs.readFileSync(args[at + 1], "utf8") : "", prompt: input };
  }
  const start = input.indexOf(instructionStart);
  const end = input.indexOf(instructionEnd);
  if (start < 0 || end < 0) return { system: "", prompt: input };
  return { system: input.slice(0, start).trim(), prompt: input.slice(end + instructionEnd.length) };
}

function roleOf(system) {
  const found = Object.entries(config.roles).find(([, text]) => text.trim() === system.trim());
  return found ? found[0] : "unknown";
}

function matches(rule, ask) {
  if (rule.tool && rule.tool !== tool) return false;
  if (rule.role && rule.role !== ask.role) return false;
  if (rule.module && rule.module !== ask.module) return false;
  if (rule.firstLine && !ask.firstLine.startsWith(rule.firstLine)) return false;
  if (rule.contains && !ask.prompt.includes(rule.contains)) return false;
  return true;
}

function answer(text, failed) {
  if (tool === "claude") {
    process.stdout.write(JSON.stringify({ type: "result", is_error: failed, result: text, usage: { input_tokens: 1, output_tokens: 1 } }));
    process.exitCode = failed ? 1 : 0;
    return;
  }
  if (failed) {
    process.stdout.write(JSON.stringify({ type: "turn.failed", error: { message: text } }) + "\n");
    process.exitCode = 1;
    return;
  }
  const out = args.indexOf("-o");
  if (out >= 0) fs.writeFileSync(args[out + 1], text);
  process.stdout.write(JSON.stringify({ type: "item.completed", item: { type: "agent_message", text } }) + "\n");
  process.stdout.write(JSON.stringify({ type: "turn.completed", usage: { input_tokens: 1, output_tokens: 1 } }) + "\n");
}

function main() {
  const { system, prompt } = readAsk(fs.readFileSync(0, "utf8"));
  const role = roleOf(system);
  const firstLine = prompt.split("\n", 1)[0];
  if (role === "writer" && firstLine.startsWith("Write the ")) state.module = firstLine;
  const ask = { role, module: state.module, firstLine, prompt };
  const plan = (config.plans || []).find((p) => !state.used.includes(p.id) && matches(p, ask));
  if (plan) state.used.push(plan.id);
  fs.writeFileSync(statePath, JSON.stringify(state));
  const rule = (config.replies || []).find((r) => matches(r, ask));
  const entry = { tool, role, module: state.module, firstLine, plan: plan ? plan.id : null, matched: Boolean(rule), pid: process.pid, pgid: processGroup(), at: Date.now(), prompt };
  fs.appendFileSync(path.join(dir, "writer.log"), JSON.stringify(entry) + "\n");
  const reply = () => answer(rule ? rule.text : "{}", false);
  if (!plan) return reply();
  if (plan.action === "fail") return answer("stand-in failure", true);
  if (plan.action === "garbage") return answer("this reply is no JSON at all", false);
  if (plan.action === "sleep") {
    // A watcher outside the program can see when this process group ends.
    fs.writeFileSync(path.join(dir, "sleeping.pgid"), String(entry.pgid));
    return void setTimeout(reply, (plan.seconds || 1) * 1000);
  }
  return reply();
}

main();
