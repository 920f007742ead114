# A macro for the office suite's drawing program, run by the reader tests
# from a temporary profile: each picture named in PICTURE_FILES (lines: an
# input, then its PNG) is opened, its page made the picture's own size with
# the picture at its corner (opened alone, a metafile lands in the middle of
# a paper page), and the page written as a PNG at 96 pixels an inch.
import os

import uno
from com.sun.star.awt import Point
from com.sun.star.beans import PropertyValue


def _property(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def ExportAtOwnSize(*args):
    desktop = XSCRIPTCONTEXT.getDesktop()
    try:
        lines = os.environ["PICTURE_FILES"].splitlines()
        for source, target in zip(lines[0::2], lines[1::2]):
            doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(source), "_blank", 0,
                                               (_property("Hidden", True),))
            try:
                page = doc.DrawPages.getByIndex(0)
                shape = page.getByIndex(0)
                size = shape.Size
                page.BorderLeft = page.BorderTop = page.BorderRight = page.BorderBottom = 0
                page.Width = size.Width
                page.Height = size.Height
                shape.Position = Point(0, 0)
                doc.storeToURL(uno.systemPathToFileUrl(target), (_property("FilterName", "draw_png_Export"),))
            finally:
                doc.close(True)
    finally:
        desktop.terminate()
