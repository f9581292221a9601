// Import rules of the page. Layers look only down:
//   model (the set model, pure) → data (the bridge and SQL) → common (widgets and
//   helpers several screens share) → ai, writer → player, backup → sets →
//   records, home, settings, guide, writerPages → shell (the frame).
// `npm run layers` fails on a cycle or on an import against this order.
const screens = "^(shell|sets|player|backup|ai|writer|writerPages|records|home|settings|guide)/";

/** @type {import('dependency-cruiser').IConfiguration} */
module.exports = {
  forbidden: [
    { name: "no-cycle", severity: "error", from: {}, to: { circular: true } },
    {
      name: "model-is-pure",
      comment: "The set model imports nothing of the page above it.",
      severity: "error",
      from: { path: "^model/" },
      to: { path: "^(data|common|shell|sets|player|backup|ai|writer|writerPages|records|home|settings|guide)/" },
    },
    {
      name: "data-below-screens",
      severity: "error",
      from: { path: "^data/" },
      to: { path: `^common/|${screens}` },
    },
    {
      name: "common-below-screens",
      severity: "error",
      from: { path: "^common/" },
      to: { path: screens },
    },
    {
      name: "shell-on-top",
      comment: "Only the frame knows the screens; no screen imports the frame.",
      severity: "error",
      from: { path: "^(sets|player|backup|ai|writer|writerPages|records|home|settings|guide)/" },
      to: { path: "^shell/" },
    },
    {
      name: "player-and-backup-below-sets",
      severity: "error",
      from: { path: "^(player|backup)/" },
      to: { path: "^(sets|records|home|settings|guide|writerPages)/" },
    },
    {
      name: "sets-below-pages",
      comment: "The records, home, settings, guide and set-writer pages sit above the library.",
      severity: "error",
      from: { path: "^sets/" },
      to: { path: "^(records|home|settings|guide|writerPages)/" },
    },
    {
      name: "ai-and-writer-below-screens",
      comment: "The AI client and the set writer's logic sit under the players and the pages: they know no screen folder.",
      severity: "error",
      from: { path: "^(ai|writer)/" },
      to: { path: "^(player|sets|records|home|settings|guide|backup|writerPages|shell)/" },
    },
    {
      name: "player-and-backup-apart",
      severity: "error",
      from: { path: "^(player|backup)/" },
      to: { path: "^(player|backup)/", pathNot: "^$1/" },
    },
    {
      name: "test-code-stays-in-tests",
      severity: "error",
      from: { path: "^(model|data|common|shell|sets|player|backup|ai|writer|writerPages|records|home|settings|guide)/", pathNot: "\\.test\\.tsx?$" },
      to: { path: "^(test-support|browser-tests)/" },
    },
  ],
  options: {
    doNotFollow: { path: "node_modules" },
    exclude: { path: "node_modules" },
    tsPreCompilationDeps: true,
    tsConfig: { fileName: "tsconfig.json" },
    enhancedResolveOptions: { extensions: [".ts", ".tsx", ".js", ".css"] },
  },
};
