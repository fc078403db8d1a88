#!/usr/bin/env python3
"""Gives the demo template's data sheet a table (Excel's list object) over
its own header row 5 and a sample row 6, and a calculation chain, as Excel
would write them. Argument: the template, changed in place."""
import sys, zipfile
path = sys.argv[1]
src = zipfile.ZipFile(path)
items = [(i, src.read(i)) for i in src.infolist()]
src.close()
main = b'http://schemas.openxmlformats.org/spreadsheetml/2006/main'
names = ['伝票番号', '売上日', '顧客名', '商品名', '数量', '金額']
table = (b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<table xmlns="' + main +
         b'" id="1" name="Sales" displayName="Sales" ref="A5:F6" totalsRowShown="0"><autoFilter ref="A5:F6"/>'
         b'<tableColumns count="6">' + b''.join(('<tableColumn id="%d" name="%s"/>' % (k + 1, n)).encode() for k, n in enumerate(names)) +
         b'</tableColumns><tableStyleInfo name="TableStyleMedium2" showRowStripes="1"/></table>')
out = zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED)
for info, data in items:
    if info.filename == 'xl/worksheets/sheet1.xml':
        header = b''.join(('<c r="%s5" s="3" t="inlineStr"><is><t>%s</t></is></c>' % (c, n)).encode() for c, n in zip('ABCDEF', names))
        data = data.replace(b'<c r="A5" s="3"/><c r="B5" s="3"/><c r="C5" s="3"/><c r="D5" s="3"/><c r="E5" s="3"/><c r="F5" s="3"/>', header)
        data = data.replace(b'</worksheet>', b'<tableParts count="1"><tablePart r:id="rIdTable"/></tableParts></worksheet>')
    elif info.filename == 'xl/worksheets/_rels/sheet1.xml.rels':
        data = data.replace(b'</Relationships>', b'<Relationship Id="rIdTable" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/table" Target="../tables/table1.xml"/></Relationships>')
    elif info.filename == 'xl/_rels/workbook.xml.rels':
        data = data.replace(b'</Relationships>', b'<Relationship Id="rIdChain" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain" Target="calcChain.xml"/></Relationships>')
    elif info.filename == '[Content_Types].xml':
        data = data.replace(b'</Types>', b'<Override PartName="/xl/tables/table1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml"/><Override PartName="/xl/calcChain.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml"/></Types>')
    out.writestr(info, data)
out.writestr('xl/tables/table1.xml', table)
out.writestr('xl/calcChain.xml', b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<calcChain xmlns="' + main + b'"><c r="B3" i="2"/></calcChain>')
out.close()
