// The GDI side of the WGL layer: DCs of windows, the pixel-format table, bitmap sections
// with memory DCs, the registry's product name, and the Windows layer's class and size
// calls it relies on.
#include "NamedCases.h"
#include "OpenGLTestSupport.h"
#include "wingdi.h"
#include "winreg.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Exercises the GDI calls beneath OpenGL contexts by their return values, output arguments and
// last errors, and many tests check that a refused call leaves the objects usable for the next
// step. Window tests take DCs from small test windows, while bitmap tests start from
// ValidBitmapInfo, either creating a section from it or spoiling it first to check the refusal.
// Within a test the order matters, since later calls depend on what is still selected, released or
// registered. The last two tests cover the registry's two-step value query and window class
// lifetime.
class WGLGdiTest : public qvtest::OpenGLTest {};

TEST_F(WGLGdiTest, WindowDCsNeedALiveWindow) {
  EXPECT_EQ(GetDC(nullptr), nullptr) << "there is no screen DC";
  HWND window = qvtest::CreateGLTestWindow(4, 3);
  HDC dc = GetDC(window);
  ASSERT_NE(dc, nullptr);
  HWND other = qvtest::CreateGLTestWindow(4, 3);
  // The refused calls here must leave the DC alive, because the matching release below still has
  // to return 1.
  EXPECT_EQ(ReleaseDC(other, dc), 0) << "not that window's DC";
  EXPECT_FALSE(DeleteDC(dc)) << "window DCs are released, not deleted";
  EXPECT_EQ(ReleaseDC(window, dc), 1);
  EXPECT_EQ(ReleaseDC(window, dc), 0);
  ASSERT_TRUE(DestroyWindow(window));
  EXPECT_EQ(GetDC(window), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(WGLGdiTest, FormatTableDescribesEveryFormatAsWindowsDoes) {
  HWND window = qvtest::CreateGLTestWindow(4, 3);
  HDC dc = GetDC(window);
  // With no descriptor the call only answers the highest format number. Formats count from 1, so
  // the loop below includes count itself.
  const int count = DescribePixelFormat(dc, 1, 0, nullptr);
  ASSERT_GT(count, 0);
  bool doubleBufferedWindow = false;
  bool bitmap = false;
  for (int format = 1; format <= count; ++format) {
    PIXELFORMATDESCRIPTOR pfd{};
    ASSERT_EQ(DescribePixelFormat(dc, format, sizeof(pfd), &pfd), count);
    EXPECT_EQ(pfd.nSize, 40);
    EXPECT_EQ(pfd.cColorBits, 32);
    EXPECT_EQ(pfd.iPixelType, PFD_TYPE_RGBA);
    EXPECT_EQ(pfd.iLayerType, PFD_MAIN_PLANE);
    EXPECT_TRUE(pfd.dwFlags & PFD_SUPPORT_OPENGL);
    if (pfd.dwFlags & PFD_DRAW_TO_BITMAP) {
      bitmap = true;
      EXPECT_FALSE(pfd.dwFlags & PFD_DOUBLEBUFFER) << "bitmaps are single-buffered";
    }
    // Both flags must be on the same format; a window format and a separate double-buffered one
    // would not do.
    doubleBufferedWindow |= (pfd.dwFlags & PFD_DRAW_TO_WINDOW) && (pfd.dwFlags & PFD_DOUBLEBUFFER);
  }
  EXPECT_TRUE(doubleBufferedWindow);
  EXPECT_TRUE(bitmap);
  PIXELFORMATDESCRIPTOR pfd{};
  // The numbers just past either end of the table, count + 1 and 0, describe nothing and return 0.
  EXPECT_EQ(DescribePixelFormat(dc, count + 1, sizeof(pfd), &pfd), 0);
  EXPECT_EQ(DescribePixelFormat(dc, 0, sizeof(pfd), &pfd), 0);
  ReleaseDC(window, dc);
}

TEST_F(WGLGdiTest, SingleBufferedProfileHasNoDoubleBufferedFormat) {
  QVWGLSetSingleBufferedOnlyForTesting(true);
  HWND window = qvtest::CreateGLTestWindow(4, 3);
  HDC dc = GetDC(window);
  PIXELFORMATDESCRIPTOR request{};
  // Asks for the double buffering this profile lacks. The flag is a preference here, so a format
  // still comes back, and it keeps the 24 depth bits.
  request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  request.cDepthBits = 24;
  const int format = ChoosePixelFormat(dc, &request);
  ASSERT_NE(format, 0) << "the closest format is still offered";
  PIXELFORMATDESCRIPTOR offered{};
  DescribePixelFormat(dc, format, sizeof(offered), &offered);
  EXPECT_FALSE(offered.dwFlags & PFD_DOUBLEBUFFER);
  EXPECT_EQ(offered.cDepthBits, 24);
  ReleaseDC(window, dc);
}

TEST_F(WGLGdiTest, MemoryDCNeedsABitmapFormatAndFormatsMayBeSetAgain) {
  HWND window = qvtest::CreateGLTestWindow(4, 3);
  HDC windowDC = GetDC(window);
  HDC memoryDC = CreateCompatibleDC(nullptr);
  PIXELFORMATDESCRIPTOR request{};
  request.dwFlags = PFD_DRAW_TO_BITMAP | PFD_SUPPORT_OPENGL;
  request.cDepthBits = 24;
  const int bitmapFormat = ChoosePixelFormat(memoryDC, &request);
  // Only the drawing target changes between the two requests, so the refusal below comes from the
  // format's target and not from its depth.
  request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
  const int windowFormat = ChoosePixelFormat(windowDC, &request);
  ASSERT_NE(bitmapFormat, 0);
  ASSERT_NE(windowFormat, 0);
  EXPECT_FALSE(SetPixelFormat(memoryDC, windowFormat, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PIXEL_FORMAT);
  EXPECT_TRUE(SetPixelFormat(windowDC, bitmapFormat, nullptr)) << "a window DC takes any format";
  // Replacing the format and then setting the same one again both succeed. The last one set is
  // what the second DC must report.
  EXPECT_TRUE(SetPixelFormat(windowDC, windowFormat, nullptr));
  EXPECT_TRUE(SetPixelFormat(windowDC, windowFormat, nullptr));
  // The format belongs to the window, so a second DC of it has it too.
  HDC secondDC = GetDC(window);
  EXPECT_EQ(GetPixelFormat(secondDC), windowFormat);
  ReleaseDC(window, secondDC);
  ReleaseDC(window, windowDC);
  DeleteDC(memoryDC);
}

// Builds a header that CreateDIBSection accepts: one plane of uncompressed 32-bit pixels. The
// refused cases start from it, so a refusal is caused by their change alone.
BITMAPINFO ValidBitmapInfo(int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

struct DIBCase {
  const char* name;
  // A plain function pointer is enough because the lambdas in the table capture nothing.
  void (*change)(BITMAPINFO&);
};
QV_PRINT_CASE_NAME(DIBCase)

const DIBCase kBadDIBCases[] = {
    {"header_size_not_40", [](BITMAPINFO& i) { i.bmiHeader.biSize = 12; }},
    {"zero_width", [](BITMAPINFO& i) { i.bmiHeader.biWidth = 0; }},
    {"zero_height", [](BITMAPINFO& i) { i.bmiHeader.biHeight = 0; }},
    {"two_planes", [](BITMAPINFO& i) { i.bmiHeader.biPlanes = 2; }},
    {"twenty_four_bits", [](BITMAPINFO& i) { i.bmiHeader.biBitCount = 24; }},
    {"compressed", [](BITMAPINFO& i) { i.bmiHeader.biCompression = 3; }},
    {"too_large", [](BITMAPINFO& i) { i.bmiHeader.biWidth = i.bmiHeader.biHeight = 40000; }},
};

class WGLBadDIBTest : public WGLGdiTest, public ::testing::WithParamInterface<DIBCase> {};

TEST_P(WGLBadDIBTest, IsRefused) {
  BITMAPINFO info = ValidBitmapInfo(4, 3);
  GetParam().change(info);
  // Starts as a non-null pointer that is never read through, so the check below proves that a
  // refused call writes null.
  void* bits = reinterpret_cast<void*>(1);
  EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  EXPECT_EQ(bits, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, WGLBadDIBTest, ::testing::ValuesIn(kBadDIBCases),
                         qvtest::CaseName());

TEST_F(WGLGdiTest, BitmapSectionIsSelectedIntoOneMemoryDCAtATime) {
  const BITMAPINFO info = ValidBitmapInfo(4, 3);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bitmap, nullptr);
  ASSERT_NE(bits, nullptr);
  // A new section starts zeroed: none of its 4 x 3 = 12 pixels may differ from zero.
  EXPECT_EQ(qvtest::CountOtherPixels(static_cast<uint8_t*>(bits), 4, 3, qvtest::BGRA{0, 0, 0, 0}),
            0);
  HDC first = CreateCompatibleDC(nullptr);
  HDC second = CreateCompatibleDC(nullptr);
  // SelectObject returns what it displaces, here the DC's initial bitmap. It is kept because
  // selecting it back is what frees the section for the second DC.
  const HGDIOBJ stock = SelectObject(first, bitmap);
  ASSERT_NE(stock, nullptr);
  EXPECT_EQ(SelectObject(second, bitmap), nullptr);
  EXPECT_FALSE(DeleteObject(bitmap)) << "still selected";
  EXPECT_EQ(SelectObject(first, stock), bitmap);
  EXPECT_NE(SelectObject(second, bitmap), nullptr);
  // Deleting the DC ends its selection of the bitmap, so the DeleteObject that failed earlier now
  // succeeds. The one after it fails because the handle is already gone.
  EXPECT_TRUE(DeleteDC(second));
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_FALSE(DeleteObject(bitmap));
  EXPECT_TRUE(DeleteDC(first));
}

TEST_F(WGLGdiTest, MemoryDCContextDrawsAtTheBitmapsSize) {
  const BITMAPINFO info = ValidBitmapInfo(5, 3);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC memoryDC = CreateCompatibleDC(nullptr);
  // The bitmap must be in the DC before the context is first made current, as that is when the
  // viewport takes its initial size. Unequal sides, 5 and 3, would show a swap.
  SelectObject(memoryDC, bitmap);
  PIXELFORMATDESCRIPTOR request{};
  request.dwFlags = PFD_DRAW_TO_BITMAP | PFD_SUPPORT_OPENGL;
  request.cDepthBits = 24;
  ASSERT_TRUE(SetPixelFormat(memoryDC, ChoosePixelFormat(memoryDC, &request), nullptr));
  HGLRC context = wglCreateContext(memoryDC);
  ASSERT_TRUE(wglMakeCurrent(memoryDC, context));
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 5);
  EXPECT_EQ(viewport[3], 3);
  // Teardown runs from user to used: the context is released and deleted, then the DC, and the
  // bitmap last, since a selected bitmap cannot be deleted.
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(context);
  DeleteDC(memoryDC);
  DeleteObject(bitmap);
}

// Works out the expected name from the running system. The prefix is 12 characters long, and a
// quoted value loses its first and last characters, so PRETTY_NAME="Name 1" gives Name 1. If the
// file cannot be opened or has no such line, the answer is Linux.
std::string ExpectedProductName() {
  std::ifstream file("/etc/os-release");
  std::string line;
  while (std::getline(file, line)) {
    if (line.rfind("PRETTY_NAME=", 0) == 0) {
      std::string value = line.substr(12);
      if (value.size() >= 2 && value.front() == '"') {
        value = value.substr(1, value.size() - 2);
      }
      return value;
    }
  }
  return "Linux";
}

TEST_F(WGLGdiTest, RegistryAnswersTheProductNameInTwoSteps) {
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"software\\microsoft\\windows nt\\currentversion",
                          0, KEY_READ, &key),
            ERROR_SUCCESS);
  DWORD type = 0;
  DWORD size = 0;
  // First step: without a buffer the call succeeds and reports the type and the bytes needed.
  ASSERT_EQ(RegQueryValueExW(key, u"ProductName", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  const std::u16string expected = QVString(ExpectedProductName()).GetUTF16String();
  // The size is in bytes and counts the terminator: "Linux" needs (5 + 1) * 2 = 12.
  EXPECT_EQ(size, (expected.size() + 1) * 2);
  std::u16string text(size / 2, u'\0');
  // Two bytes hold a single UTF-16 unit. A separate variable keeps the full size intact for the
  // second step.
  DWORD tooSmall = 2;
  EXPECT_EQ(RegQueryValueExW(key, u"ProductName", nullptr, &type,
                             reinterpret_cast<BYTE*>(text.data()), &tooSmall),
            ERROR_MORE_DATA);
  ASSERT_EQ(RegQueryValueExW(key, u"ProductName", nullptr, &type,
                             reinterpret_cast<BYTE*>(text.data()), &size),
            ERROR_SUCCESS);
  // The buffer has size / 2 units, terminator included, so the expected text needs one as well.
  EXPECT_EQ(text, expected + u'\0');
  EXPECT_EQ(RegQueryValueExW(key, u"CurrentBuild", nullptr, &type, nullptr, &size),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Other", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
}

// The Windows layer's calls the WGL layer and the engine's dummy window rely on.
TEST_F(WGLGdiTest, WindowClassCanBeUnregisteredOnceItsWindowsAreGone) {
  HWND window = qvtest::CreateGLTestWindow(6, 2);
  RECT rect{};
  ASSERT_TRUE(GetClientRect(window, &rect));
  EXPECT_EQ(rect.right, 6);
  EXPECT_EQ(rect.bottom, 2);
  EXPECT_FALSE(UnregisterClassW(u"QVOpenGLTestWindow", nullptr)) << "a window still exists";
  DestroyWindow(window);
  EXPECT_FALSE(GetClientRect(window, &rect));
  // The lower-case spelling removes the same class, as class names ignore case. The next call then
  // finds nothing to remove.
  EXPECT_TRUE(UnregisterClassW(u"qvopengltestwindow", nullptr));
  EXPECT_FALSE(UnregisterClassW(u"QVOpenGLTestWindow", nullptr));
  // Registering again works, and the atom of the removed class is used again.
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.lpszClassName = u"First";
  const ATOM first = RegisterClassExW(&windowClass);
  windowClass.lpszClassName = u"Second";
  const ATOM second = RegisterClassExW(&windowClass);
  // Second stays registered, so the atom freed by First is the one Third must receive.
  ASSERT_TRUE(UnregisterClassW(u"First", nullptr));
  windowClass.lpszClassName = u"Third";
  EXPECT_EQ(RegisterClassExW(&windowClass), first);
  EXPECT_NE(first, second);
}

}  // namespace
