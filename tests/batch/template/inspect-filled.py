#!/usr/bin/env python3
"""What openpyxl and the zip entries show of a filled template, as JSON: the
data sheet's rows and formats, the defined names, and which entries differ
from the template's (a sheet also compared without its formulas' saved
results, which the filled workbook drops). Arguments: filled, template."""
import json, re, sys, zipfile, openpyxl
filled, template = sys.argv[1], sys.argv[2]
wb = openpyxl.load_workbook(filled)
ws = wb['明細']
rows = [[c.value.isoformat() if hasattr(c.value, 'isoformat') else c.value for c in row]
        for row in ws.iter_rows(min_row=1, max_row=ws.max_row)]
out = {
    'sheets': wb.sheetnames,
    'maxRow': ws.max_row,
    'title': [ws['C1'].value, ws['C2'].value],
    'header': rows[4],
    'first': rows[5],
    'last': rows[-1],
    'formats': [c.number_format for c in ws[6]],
    'headerFill': ws['A5'].fill.fgColor.rgb,
    'names': {n: wb.defined_names[n].attr_text for n in ('伝票番号', '数量', '金額')},
}
a, b = zipfile.ZipFile(filled), zipfile.ZipFile(template)
strip = lambda x: re.sub(rb'(</f>|<f[^>]*/>)<v>[^<]*</v>', rb'\1', x)
out['missing'] = sorted(set(b.namelist()) - set(a.namelist()))
out['changed'] = sorted(n for n in b.namelist() if n in a.namelist() and a.read(n) != b.read(n))
out['changedBeyondResults'] = sorted(n for n in out['changed'] if strip(a.read(n)) != strip(b.read(n)))
out['printArea'] = re.search(rb'name="_xlnm.Print_Area"[^>]*>([^<]+)<', a.read('xl/workbook.xml')).group(1).decode()
out['image'] = a.read('xl/media/image1.png') == b.read('xl/media/image1.png')
out['calcPr'] = re.search(rb'<calcPr[^>]*>', a.read('xl/workbook.xml')).group(0).decode()
print(json.dumps(out, ensure_ascii=False))
