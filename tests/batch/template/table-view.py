#!/usr/bin/env python3
"""The table, its filter and the calculation chain as a filled workbook has
them, as JSON. Argument: the workbook."""
import json, re, sys, zipfile, openpyxl
a = zipfile.ZipFile(sys.argv[1])
table = a.read('xl/tables/table1.xml').decode()
ws = openpyxl.load_workbook(sys.argv[1])['明細']
print(json.dumps({
    'ref': re.search(r'<table [^>]*ref="([^"]+)"', table).group(1),
    'filter': re.search(r'<autoFilter ref="([^"]+)"', table).group(1),
    'openpyxl': ws.tables['Sales'].ref,
    'header': [c.value for c in ws[5]],
    'chain': [n for n in a.namelist() if 'calcChain' in n]
             + re.findall(r'calcChain[^"]*', a.read('xl/_rels/workbook.xml.rels').decode() + a.read('[Content_Types].xml').decode()),
}, ensure_ascii=False))
