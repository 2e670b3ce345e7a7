#!/usr/bin/env python3
# Writes the crafted files of this folder (the others are inputs the fuzz target found):
# a page tree claiming a billion pages, a page a billion points wide, a page tree that loops.
def pdf(objs, path):
    out=b"%PDF-1.7\n"; offs=[]
    for i,o in enumerate(objs,1):
        offs.append(len(out)); out+=b"%d 0 obj\n"%i+o+b"\nendobj\n"
    x=len(out)
    out+=b"xref\n0 %d\n0000000000 65535 f \n"%(len(objs)+1)
    for o in offs: out+=b"%010d 00000 n \n"%o
    out+=b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n"%(len(objs)+1,x)
    open(path,"wb").write(out)
content=b"BT /F1 24 Tf 72 700 Td (Hello) Tj ET"
font=b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
page=lambda extra=b"": b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "+extra+b" /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>"
stream=b"<< /Length %d >>\nstream\n"%len(content)+content+b"\nendstream"
pdf([b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1000000000 >>", page(), font, stream], "billion-pages.pdf")
pdf([b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
     b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 14400 14400] /UserUnit 75000 /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>", font, stream], "huge-page.pdf")
# a page tree whose kids point back at the root
# a page tree whose kids point back at the root, claiming more pages than the file has objects
pdf([b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 100 >>", page(), font, stream], "cyclic-tree.pdf")
