// Browser globals that page code reads and Node lacks: an HTML parser and
// local storage. Tests install them with vi.stubGlobal.
import { DOMParser as LinkedomParser } from "linkedom";

/** Local storage held in memory. */
export class MemoryStorage implements Storage {
  private items = new Map<string, string>();

  get length(): number {
    return this.items.size;
  }

  clear(): void {
    this.items.clear();
  }

  getItem(key: string): string | null {
    return this.items.get(key) ?? null;
  }

  key(index: number): string | null {
    return [...this.items.keys()][index] ?? null;
  }

  removeItem(key: string): void {
    this.items.delete(key);
  }

  setItem(key: string, value: string): void {
    this.items.set(key, String(value));
  }
}

/** A standards-following HTML parser for Node. */
export const NodeDomParser = LinkedomParser as unknown as typeof DOMParser;
