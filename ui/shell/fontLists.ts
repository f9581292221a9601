// The stylesheet's interface font lists name families for every system
// ("Inter", "Segoe UI", "Malgun Gothic", ...). WebKit looks each family that
// the system lacks up again, through fontconfig's whole alias list, for every
// size and weight the page shows, which made the first frame's layout tens of
// milliseconds slower. The window tells the page which families the system has
// (`quarrowInstalledFonts`, set before the page's scripts run); the lists on
// the document root then leave out the families that could give no glyph, so
// the text is drawn in the same faces. Without that list (a browser test) the
// stylesheet's lists stay as they are.

declare global {
  var quarrowInstalledFonts: readonly string[] | undefined;
}

/** The lists that the frame and the home page draw with. */
export const interfaceFontLists = ["--font-ui", "--font-heading"] as const;

/** Families the page serves itself (fonts.css); they load when text needs them. */
export const servedFamilies = ["Nanum Myeongjo", "Literata Variable", "Newsreader Variable"];

const genericFamilies = new Set([
  "serif", "sans-serif", "monospace", "cursive", "fantasy", "system-ui", "math", "emoji", "fangsong",
  "ui-serif", "ui-sans-serif", "ui-monospace", "ui-rounded", "-webkit-body", "-apple-system",
]);

/** Family names compare as fontconfig compares them: without case and blanks. */
const familyKey = (name: string) => name.replace(/\s+/g, "").toLowerCase();

/** The entries of a CSS font-family list as written, split at the commas outside quotes. */
export function familyListEntries(list: string): string[] {
  const entries: string[] = [];
  let current = "";
  let quote: string | null = null;
  for (const ch of list) {
    if (quote) {
      if (ch === quote) quote = null;
    } else if (ch === '"' || ch === "'") {
      quote = ch;
    } else if (ch === ",") {
      entries.push(current.trim());
      current = "";
      continue;
    }
    current += ch;
  }
  entries.push(current.trim());
  return entries.filter((entry) => entry !== "");
}

/**
 * The list without the named families that `isAvailable` denies. Generic
 * families and entries that are not plain names (escapes, functions) stay.
 */
export function withoutMissingFamilies(list: string, isAvailable: (family: string) => boolean): string {
  return familyListEntries(list)
    .filter((entry) => {
      const quoted = /^(["'])([^"'\\]*)\1$/.exec(entry);
      if (quoted) return isAvailable(quoted[2]);
      if (!/^[\w -]+$/.test(entry) || genericFamilies.has(entry.toLowerCase())) return true;
      return isAvailable(entry);
    })
    .join(", ");
}

/**
 * Sets the interface font lists on `root` to the stylesheet's lists less the
 * families `installed` lacks; with no `installed` list, leaves the
 * stylesheet's lists in force. Call again after the theme changes: themes
 * bring their own heading list.
 */
export function fitFontListsToSystem(root: HTMLElement, installed: readonly string[] | undefined = globalThis.quarrowInstalledFonts): void {
  for (const property of interfaceFontLists) root.style.removeProperty(property);
  if (!Array.isArray(installed)) return;
  const available = new Set([...installed, ...servedFamilies].map(familyKey));
  const isAvailable = (family: string) => available.has(familyKey(family));
  const computed = getComputedStyle(root);
  for (const property of interfaceFontLists) {
    const list = computed.getPropertyValue(property).trim();
    if (list === "") continue;
    const fitted = withoutMissingFamilies(list, isAvailable);
    if (fitted !== list) root.style.setProperty(property, fitted);
  }
}
