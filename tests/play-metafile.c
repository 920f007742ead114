/* Plays an EMF or a placeable WMF as a Windows program shows it at its own
 * size: onto a white 24-bit bitmap of the size its header gives (the EMF's
 * frame on its reference device, the WMF's box at its units per inch on a
 * 96-dots-per-inch screen), saved as a BMP. Built for Windows, run under a
 * compatibility layer by the reader tests.
 *
 * Usage: play-metafile IN OUT.bmp */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int Fail(const char* what)
{
    fprintf(stderr, "play-metafile: %s (error %lu)\n", what, (unsigned long)GetLastError());
    return 1;
}

static unsigned char* ReadAll(const char* path, size_t* size)
{
    FILE* f = fopen(path, "rb");
    if (!f)
        return NULL;
    unsigned char* bytes = NULL;
    size_t used = 0, capacity = 0, got;
    do {
        if (used == capacity) {
            capacity = capacity ? 2 * capacity : 65536;
            unsigned char* grown = realloc(bytes, capacity);
            if (!grown) {
                free(bytes);
                fclose(f);
                return NULL;
            }
            bytes = grown;
        }
        got = fread(bytes + used, 1, capacity - used, f);
        used += got;
    } while (got > 0);
    fclose(f);
    *size = used;
    return bytes;
}

static unsigned Word(const unsigned char* b, size_t at) { return b[at] | (unsigned)b[at + 1] << 8; }

static int WriteBmp(const char* path, const void* bits, int width, int height)
{
    const int stride = (width * 3 + 3) & ~3;
    BITMAPFILEHEADER file = {0};
    BITMAPINFOHEADER info = {0};
    file.bfType = 0x4D42; /* "BM" */
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + (DWORD)stride * (DWORD)height;
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height; /* bottom-up, as the bitmap's rows lie */
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    FILE* f = fopen(path, "wb");
    if (!f)
        return 0;
    const int ok = fwrite(&file, sizeof file, 1, f) == 1 && fwrite(&info, sizeof info, 1, f) == 1 &&
                   fwrite(bits, (size_t)stride, (size_t)height, f) == (size_t)height;
    return fclose(f) == 0 && ok;
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: play-metafile IN.emf|IN.wmf OUT.bmp\n");
        return 2;
    }
    size_t size = 0;
    unsigned char* bytes = ReadAll(argv[1], &size);
    if (!bytes)
        return Fail("cannot read the input");

    HENHMETAFILE emf = NULL;
    HMETAFILE wmf = NULL;
    int width = 0, height = 0, boxWidth = 0, boxHeight = 0, boxLeft = 0, boxTop = 0;
    if (size >= 88 && memcmp(bytes + 40, " EMF", 4) == 0) {
        emf = SetEnhMetaFileBits((UINT)size, bytes);
        ENHMETAHEADER h;
        if (!emf || !GetEnhMetaFileHeader(emf, sizeof h, &h))
            return Fail("not an enhanced metafile");
        /* rclFrame in 0.01 mm, turned into the reference device's pixels */
        width = MulDiv(h.rclFrame.right - h.rclFrame.left, h.szlDevice.cx, 100 * h.szlMillimeters.cx);
        height = MulDiv(h.rclFrame.bottom - h.rclFrame.top, h.szlDevice.cy, 100 * h.szlMillimeters.cy);
    } else if (size > 22 && Word(bytes, 0) == 0xCDD7 && Word(bytes, 2) == 0x9AC6) {
        boxLeft = (short)Word(bytes, 6);
        boxTop = (short)Word(bytes, 8);
        boxWidth = (short)Word(bytes, 10) - boxLeft;
        boxHeight = (short)Word(bytes, 12) - boxTop;
        const int inch = (int)Word(bytes, 14);
        if (inch <= 0)
            return Fail("the placeable header has no units per inch");
        width = MulDiv(boxWidth, 96, inch);
        height = MulDiv(boxHeight, 96, inch);
        wmf = SetMetaFileBitsEx((UINT)(size - 22), bytes + 22);
        if (!wmf)
            return Fail("not a Windows metafile");
    } else {
        return Fail("neither an enhanced nor a placeable Windows metafile");
    }
    if (width <= 0 || height <= 0 || width > 32768 || height > 32768)
        return Fail("the picture's size is out of range");

    BITMAPINFO info = {0};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = NULL;
    HDC dc = CreateCompatibleDC(NULL);
    HBITMAP bitmap = dc ? CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, NULL, 0) : NULL;
    if (!bitmap)
        return Fail("cannot make the bitmap");
    SelectObject(dc, bitmap);
    PatBlt(dc, 0, 0, width, height, WHITENESS);

    BOOL played;
    if (emf) {
        /* the frame onto the whole bitmap, as a program draws a picture
         * into a window of its size */
        const RECT all = {0, 0, width, height};
        played = PlayEnhMetaFile(dc, emf, &all);
    } else {
        /* as a placeable metafile is shown: its box onto the bitmap, the
         * metafile's own window records taking over the window */
        SetMapMode(dc, MM_ANISOTROPIC);
        SetWindowOrgEx(dc, boxLeft, boxTop, NULL);
        SetWindowExtEx(dc, boxWidth, boxHeight, NULL);
        SetViewportOrgEx(dc, 0, 0, NULL);
        SetViewportExtEx(dc, width, height, NULL);
        played = PlayMetaFile(dc, wmf);
    }
    if (!played)
        return Fail("the metafile did not play");
    GdiFlush();
    if (!WriteBmp(argv[2], bits, width, height))
        return Fail("cannot write the bitmap");
    return 0;
}
