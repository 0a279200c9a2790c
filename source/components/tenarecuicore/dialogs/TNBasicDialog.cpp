/*
 * The constructor makes the window, still hidden, and its player; DoModal() then shows them, loads
 * the movie, registers the receiver and pumps messages until m_ended is set or a quit arrives.
 * Window messages find their object through the pointer kept in the window's user data. A window
 * that could not be made is not reported by the constructor: DoModal() and SetBounds() throw when
 * they find none.
 */
#include "TNBasicDialog.h"

#include "QVSWFPlayerWrapper.h"

#include "QVAssert.h"
#include "QVFileUtil.h"
#include "QVTNException.h"

#include "QVWin32User.h"

#include <cctype>
#include <string>

namespace {

constexpr const WCHAR* kDialogClassName = u"StandardDialogWindowClass";
constexpr WORD kDialogIconResource = 101;

struct TypeStyles {
  DWORD exStyle;
  DWORD style;
};

// None of these styles has WS_VISIBLE, so a new window stays hidden until DoModal() shows it.
TypeStyles StylesOf(TNDialogType type) {
  switch (type) {
    case kTNDialogTypeCountdown:
      return {WS_EX_LAYERED | WS_EX_CONTROLPARENT | WS_EX_TOOLWINDOW | WS_EX_TOPMOST,
              WS_POPUP | WS_BORDER};
    case kTNDialogTypeChild:
      return {WS_EX_WINDOWEDGE, WS_CHILD | WS_BORDER};
    default:
      return {0, 0};
  }
}

// The class of the dialog windows; registering it again (every later dialog) is refused by
// the window layer and changes nothing.
LPCWSTR DialogClassName(TNDialogType type, HINSTANCE instance, WNDPROC proc) {
  if (type != kTNDialogTypeCountdown && type != kTNDialogTypePlain && type != kTNDialogTypeChild) {
    return u"";
  }
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = proc;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kDialogIconResource));
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // Windows takes a system colour index plus one in place of a brush handle, so that index 0 is
  // not mistaken for no brush.
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
  windowClass.lpszClassName = kDialogClassName;
  RegisterClassExW(&windowClass);
  return kDialogClassName;
}

// The movie name's extension, lower-cased; "" without one.
std::string LowerExtension(const QVString& movieName) {
  const std::string name = movieName.GetUTF8String();
  const size_t slash = name.find_last_of("/\\");
  const size_t dot = name.rfind('.');
  // A dot before the last slash belongs to a folder: "a.b/movie" has no extension, while
  // "Dir\Movie.SWF" gives "swf".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    return std::string();
  }
  std::string extension = name.substr(dot + 1);
  for (char& c : extension) {
    // UTF-8 bytes above 127 are negative where char is signed, and tolower() is undefined for
    // those, hence the cast to unsigned char.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return extension;
}

[[noreturn]] void Fail(const char* condition, const char* file, int line) {
  QVAssertFailed(condition, file, line);
  throw QVTNException(QVString("kQVErrorInternal"), file, line);
}

}  // namespace

IQVTNModalHandler::~IQVTNModalHandler() = default;

TNBasicDialog::TNBasicDialog(const QVString& movieName, const QVString& title, TNDialogType type,
                             HWND parent, const QVIntRect& bounds, HINSTANCE instance,
                             IQVTNModalHandler* modalHandler)
    : m_movieName(movieName),
      m_title(title),
      m_bounds(bounds),
      m_parent(parent),
      m_type(type),
      m_modalHandler(modalHandler),
      m_instance(instance) {
  const LPCWSTR className = DialogClassName(type, instance, &TNBasicDialog::WindowProc);
  const TypeStyles styles = StylesOf(type);
  // Passing this lets WindowProc() find the object. Messages arrive before this call returns, so
  // the modal handler can be called while m_window and m_player are still null.
  m_window = CreateWindowExW(styles.exStyle, className, m_title.GetBuffer(), styles.style,
                             bounds.left, bounds.top, bounds.Width(), bounds.Height(), parent,
                             nullptr, instance, this);
  // Both pointers stay null here, so GetSWFPlayer() must not be used on such a dialog.
  if (!m_window) {
    return;
  }
  if (type == kTNDialogTypeCountdown) {
    // A layered window does not appear until its attributes are set; alpha 255 makes it fully
    // opaque.
    SetLayeredWindowAttributes(m_window, 0, 255, LWA_ALPHA);
  }
  m_player = new QVSWFPlayerWrapper(QVRect(0, 0, bounds.Width(), bounds.Height()), m_window, 0,
                                    QVSWFPlayerWrapper::kEngine1, true);
}

TNBasicDialog::~TNBasicDialog() {
  // The player was made with m_window as its parent, so it goes first, while that handle is still
  // valid.
  delete m_player;
  if (m_window) {
    // This sends the window's last messages through WindowProc(), so a modal handler must outlive
    // the dialog.
    DestroyWindow(m_window);
  }
}

LRESULT TNBasicDialog::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  // Messages sent before WM_CREATE find no pointer yet and get default processing only.
  const auto* dialog = reinterpret_cast<TNBasicDialog*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (dialog && dialog->m_modalHandler) {
    dialog->m_modalHandler->OnModalMessage(hwnd, message, wParam, lParam);
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The result is true whether EndModal() or a quit ended the loop. Nothing sets m_ended back, so
// once EndModal() was called, a later DoModal() shows and loads but skips the loop.
bool TNBasicDialog::DoModal() {
  if (!m_window || !m_player) {
    // A dialog whose window could not be made has nothing to show.
    Fail("m_hWnd", __FILE__, __LINE__);
  }
  ShowWindow(m_window, SW_SHOWNORMAL);
  UpdateWindow(m_window);
  QVPath movie = QVFileUtil::GetCurrentExecutablePath().GetParentQVPath();
  movie.Append("swf_components");
  movie.Append(m_movieName);
  if (m_player->Show(1) != kQVErrSuccess) {
    Fail("! m_pSWFPlayerWrapper->Show()", __FILE__, __LINE__);
  }
  // A name without an extension, or with one other than swf in either case, is loaded as a
  // component.
  const QVErrorCodeEnum loaded = LowerExtension(m_movieName) == "swf"
                                     ? m_player->LoadSWFAndPlay(QVFile(movie))
                                     : m_player->LoadPYXComponent(QVFile(movie));
  if (loaded != kQVErrSuccess) {
    Fail("! LoadPYXComponent", __FILE__, __LINE__);
  }
  if (m_receiver && !m_player->RegisterForEICall(m_receiver)) {
    Fail("! RegisterForEICall()", __FILE__, __LINE__);
  }
  MSG msg{};
  while (!m_ended) {
    // The null window takes messages for every window of this thread, so the others go on painting
    // and responding while the dialog runs.
    if (GetMessageW(&msg, nullptr, 0, 0) == 0) {
      // The quit belongs to the application's own loop, which would otherwise never see
      // it and keep running after the user closed the program.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return true;
}

void TNBasicDialog::EndModal() {
  m_ended = true;
  // GetMessageW() sleeps until a message comes; without this empty one the loop would notice
  // m_ended only at the next unrelated message.
  PostMessageW(m_window, WM_NULL, 0, 0);
}

void TNBasicDialog::SetBounds(const QVIntRect& bounds) {
  if (!m_window) {
    Fail("m_hWnd", __FILE__, __LINE__);
  }
  m_bounds = bounds;
  MoveWindow(m_window, bounds.left, bounds.top, bounds.Width(), bounds.Height(), TRUE);
}
