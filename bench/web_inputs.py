#!/usr/bin/env python3
"""Writes the web bench's inputs: 20 MiB of Korean text in EUC-KR (CP949) and a
300-page PDF of plain text, written by hand with a correct cross-reference table.

usage: web_inputs.py FOLDER
"""
import os
import sys

folder = sys.argv[1]

line = "공식 시험 공지: 응시자는 시험 시작 30분 전까지 입실해야 합니다. Reading 1, 2 (UHC 똠방각하)\n"
encoded = line.encode("cp949")
target = 20 << 20
with open(os.path.join(folder, "euc-kr.txt"), "wb") as out:
    out.write(encoded * (target // len(encoded)))

words = "the candidates read each passage and answer the questions that follow it within the time".split()
objects = ["<< /Type /Catalog /Pages 2 0 R >>", None, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
kids = []
for page in range(300):
    lines = []
    for row in range(48):
        text = " ".join(words[(page + row + k) % len(words)] for k in range(12))
        lines.append(f"({page + 1}.{row + 1} {text}) Tj T*")
    stream = "BT /F1 10 Tf 12 TL 50 750 Td\n" + "\n".join(lines) + "\nET"
    page_number = len(objects) + 1
    kids.append(f"{page_number} 0 R")
    objects.append(
        f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
        f"/Contents {page_number + 1} 0 R >>")
    objects.append(f"<< /Length {len(stream)} >>\nstream\n{stream}\nendstream")
objects[1] = f"<< /Type /Pages /Kids [{' '.join(kids)}] /Count {len(kids)} >>"

pdf = bytearray(b"%PDF-1.4\n")
offsets = []
for number, body in enumerate(objects, start=1):
    offsets.append(len(pdf))
    pdf += f"{number} 0 obj\n{body}\nendobj\n".encode("latin-1")
xref = len(pdf)
pdf += f"xref\n0 {len(objects) + 1}\n0000000000 65535 f \n".encode()
for offset in offsets:
    pdf += f"{offset:010d} 00000 n \n".encode()
pdf += f"trailer\n<< /Size {len(objects) + 1} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
with open(os.path.join(folder, "300-pages.pdf"), "wb") as out:
    out.write(pdf)
