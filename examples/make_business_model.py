#!/usr/bin/python3
# Builds business_model.xlsx, the example the demo simulates:
#   /usr/bin/python3 examples/make_business_model.py
# A five-year product launch: uncertain market size, share, price, unit cost and launch cost;
# outputs are the first-year profit and the net present value. Every input is collected (VexaCollect()), so
# that a run's sensitivity and scenario windows and its tornado graphs rank them.
from pathlib import Path
from openpyxl import Workbook

wb = Workbook()
ws = wb.active
ws.title = "Model"
rows = [
    ("Product launch model", None),
    (None, None),
    ("Inputs", None),
    ("Market size (units)", "=VexaNormal(100000,15000,VexaCollect())"),
    ("Market share", "=VexaTriang(0.05,0.1,0.2,VexaCollect())"),
    ("Price per unit", "=VexaUniform(18,24,VexaCollect())"),
    ("Unit cost", "=VexaLognorm(12,1.5,VexaCollect())"),
    ("Launch cost", "=VexaDiscrete({250000,400000,600000},{0.5,0.3,0.2},VexaCollect())"),
    ("Annual growth", "=VexaPert(-0.02,0.04,0.12,VexaCollect())"),
    ("Discount rate", 0.08),
    (None, None),
    ("Results", None),
    ("Units sold in year 1", "=B4*B5"),
    ("Profit in year 1", '=VexaOutput("Profit year 1")+B13*(B6-B7)-B8'),
    ("Net present value", '=VexaOutput("NPV")+NPV(B10,B13*(B6-B7),B13*(1+B9)*(B6-B7),B13*(1+B9)^2*(B6-B7),'
                          'B13*(1+B9)^3*(B6-B7),B13*(1+B9)^4*(B6-B7))-B8'),
]
for r, (label, value) in enumerate(rows, start=1):
    if label is not None:
        ws.cell(row=r, column=1, value=label)
    if value is not None:
        ws.cell(row=r, column=2, value=value)
ws.column_dimensions["A"].width = 24
wb.save(Path(__file__).with_name("business_model.xlsx"))
