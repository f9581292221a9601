// Reads a CSV file back with Python's csv module, a reader independent of the
// page's writer: the byte-order mark, the row ends and the cells as a
// spreadsheet would split them.
import { execFileSync } from "node:child_process";

export interface ReadCsv {
  hasByteOrderMark: boolean;
  /** Every row ends with CR LF (line breaks inside quoted cells aside). */
  rowsEndWithCrLf: boolean;
  rows: string[][];
}

const script = `
import csv, io, json, sys
raw = open(sys.argv[1], 'rb').read()
bom = raw.startswith(b'\\xef\\xbb\\xbf')
text = raw.decode('utf-8-sig')
rows = list(csv.reader(io.StringIO(text, newline='')))
# Outside quoted cells every line feed must follow a carriage return.
ends, quoted = True, False
for i, ch in enumerate(text):
    if ch == '"':
        quoted = not quoted
    elif ch == '\\n' and not quoted and (i == 0 or text[i - 1] != '\\r'):
        ends = False
ends = ends and (text == '' or text.endswith('\\r\\n'))
json.dump({'hasByteOrderMark': bom, 'rowsEndWithCrLf': ends, 'rows': rows}, sys.stdout, ensure_ascii=False)
`;

export function readCsvFile(path: string): ReadCsv {
  return JSON.parse(execFileSync("python3", ["-c", script, path], { encoding: "utf8" })) as ReadCsv;
}
