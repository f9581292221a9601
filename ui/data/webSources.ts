// Outside sources read through the core: a public web page, and the text of a PDF file.
import { invoke } from "./bridge";

/** A fetched page's rough kind. */
export type FetchedPageKind = "pdf" | "html" | "text";

/** A fetched page: for "pdf" the document's text, otherwise the decoded body (markup untouched). */
export interface FetchedPage {
  kind: FetchedPageKind;
  text: string;
}

/**
 * Reads one public web page (http or https) as the core allows it: robots.txt
 * obeyed, one request per host and second, at most 30 MiB. Rejects with the
 * core's error text.
 */
export function fetchPage(url: string): Promise<FetchedPage> {
  return invoke<FetchedPage>("fetch_page", { url });
}

/**
 * The text of a PDF file. The bytes travel as a raw body (as recordings do),
 * never as a JSON array of numbers. Rejects with the core's error text.
 */
export function extractPdfBytes(bytes: Uint8Array | ArrayBuffer): Promise<string> {
  return invoke<string>("extract_pdf_bytes", bytes);
}
