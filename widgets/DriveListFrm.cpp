/*
 * Resolves the caller's path into a folder the browser can list and a file name, and keeps them as
 * Folder and FileName while the user moves through folders, drives and the keyboard. The grid's
 * rows are Folders followed by Files, or Drives while the drive key is active, so the click
 * handlers turn a row number back into an entry by comparing it with Folders.size(). Each change
 * of folder runs ListFolder and then FillList, and the name part of FileName is joined again to
 * the new folder. A typed name that holds a path is kept in RefusedName, which the field shows and
 * which blocks Ok until a usable name replaces it. Only Ok writes FileName through PathRef.
 */
#include "widgets/DriveListFrm.h"

#include <QDir>
#include <QString>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "display/ViewProperties.h"
#include "model/Services.h"
#include "base/AsciiCase.h"
#include "base/TranslationKey.h"
#include "platform/Paths.h"
#include "ui/MessageBox.h"
#include "ui/Shape.h"
#include "ui/Volumes.h"
#include "widgets/DialogSkin.h"
#include "widgets/EmiStringGrid.h"
#include "widgets/LbButton.h"
#include "widgets/VirtualKeyboardFrm.h"

namespace fs = std::filesystem;

namespace {

// One row of the kind table; the row's index in kKinds is the kind number the caller passes.
struct TKind {
  const char* folder;
  const char* extension;
  const char* read;  // what a file of the kind is, as the refusals of its reader name it
};

// Kinds 0 and 4 share the "Touchstone" folder.
constexpr const char* kAnyFile = TranslationKey("file");
// KindFolder, KindExtension and KindRead check the kind against this array's size, so the row
// count sets the range of valid kinds.
constexpr TKind kKinds[] = {
    {"Touchstone", ".s1p", TranslationKey("network file")},
    {"CSV", ".csv", kAnyFile},
    {"State", ".cfg", TranslationKey("instrument state")},
    {"Image", ".png", kAnyFile},
    {"Touchstone", ".s2p", TranslationKey("network file")},
    {"PerformanceTest", ".fct", kAnyFile},
    {"Segment", ".seg", TranslationKey("segment table")},
    {"Limit", ".lim", TranslationKey("limit line")},
    {"Limit", ".rlm", TranslationKey("ripple limit line")},
    {"Cable", ".cbl", TranslationKey("cable list")},
    {"State", ".cal", TranslationKey("calibration")},
};

// Case ignored; names that differ only in case keep a fixed order.
bool LessNoCase(const std::string& a, const std::string& b) {
  // Bytes are cast to unsigned char after lowering, so UTF-8 bytes of 0x80 and above sort after
  // ASCII letters instead of before them.
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(LowerAsciiChar(a[i]));
    const auto cb = static_cast<unsigned char>(LowerAsciiChar(b[i]));
    if (ca != cb) return ca < cb;
  }
  // A common prefix puts the shorter name first ("abc" before "abcd"). Names equal apart from case
  // fall back to a plain byte compare, so "Abc" comes before "abc" because 'A' is below 'a'.
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// A folder can be shown when it can be listed.
bool CanList(const std::string& folder) {
  // The error_code overloads report failure instead of throwing. A missing path fails
  // is_directory, and a folder that exists but cannot be opened fails when the iterator is
  // constructed.
  std::error_code ec;
  if (!fs::is_directory(fs::path(folder), ec)) return false;
  fs::directory_iterator it(fs::path(folder), ec);
  return !ec;
}

// Without a trailing '/', except the root itself.
std::string Trimmed(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// The file system's bytes as shown: invalid UTF-8 becomes U+FFFD.
std::string Shown(const std::string& name) { return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toStdString(); }

// Of a text holding '\', only the part after the last one.
std::string AfterBackslash(const std::string& text) {
  // "C:\\x\\a.s1p" gives "a.s1p", and a text with no backslash comes back whole.
  const size_t k = text.rfind('\\');
  return k == std::string::npos ? text : text.substr(k + 1);
}

}  // namespace

std::string TDriveListFrm::KindFolder(int kind) {
  // An unknown kind gives "". The constructor then falls back to the data root and appends no
  // extension.
  return kind >= 0 && kind < static_cast<int>(std::size(kKinds)) ? kKinds[kind].folder : "";
}

std::string TDriveListFrm::KindExtension(int kind) {
  return kind >= 0 && kind < static_cast<int>(std::size(kKinds)) ? kKinds[kind].extension : "";
}

const char* TDriveListFrm::KindRead(int kind) {
  // Kinds outside the table read as the generic "file".
  return kind >= 0 && kind < static_cast<int>(std::size(kKinds)) ? kKinds[kind].read : kAnyFile;
}

std::string TDriveListFrm::JoinPath(const std::string& root, const std::string& name) {
  // An empty root leaves the name relative. With "/" the result is "/a"; with "/x" it is "/x/a",
  // so a root already ending in '/' is not doubled.
  if (root.empty()) return name;
  return root.back() == '/' ? root + name : root + "/" + name;
}

// PathRef is a reference to the caller's string, so that string must outlive the form. It is
// written only in btOkMouseDown.
TDriveListFrm::TDriveListFrm(QWidget* owner, const std::string& title, std::string& path, int kind)
    : TTouchForm(owner), PathRef(path), Kind(kind) {
  SetName("DriveListFrm");
  SetPlacement(Placement::MainForm);
  SetRefocusOwner(true);
  TopPanel->SetCaption(title);
  TopPanel->SetVisible(true);
  btDrive = MakeButton(this, "btDrive", TranslateText("Drive"));
  btDrive->OnMouseDown = [this](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) { btDriveMouseDown(); };
  pnPath = MakeCaptionPanel("pnPath", "Path");
  pnPathValue = MakeValuePanel("pnPathValue");
  sgList = MakeListGrid(this, 1, 0, false, [this] { UpdateThumb(); });
  sgList->OnClick = [this](ui::Control&) { sgListClick(); };
  sgList->OnDblClick = [this](ui::Control&) { sgListDblClick(); };
  VScrollShape = MakeGridThumb(this, "VScrollShape");
  pnFile = MakeCaptionPanel("pnFile", "File");
  pnFileValue = MakeValuePanel("pnFileValue");
  // The whole File box opens the keyboard: its caption as much as the name under it.
  pnFileValue->OnMouseDown = [this](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) {
    pnFileValueMouseDown();
  };
  pnFile->OnMouseDown = pnFileValue->OnMouseDown;
  btCancel = MakeButton(this, "btCancel", TranslateText("Cancel"));
  btCancel->OnMouseDown = [this](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) { btCancelMouseDown(); };
  btOk = MakeButton(this, "btOk", TranslateText("Ok"));
  btOk->OnMouseDown = [this](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) { btOkMouseDown(); };
  OnKeyDown = [this](ui::Control&, int& key, ui::ShiftState) {
    if (key == ui::vk::Return) {
      key = 0;
      btOkMouseDown();
    } else if (key == ui::vk::Escape || key == ui::vk::Cancel) {
      key = 0;
      btCancelMouseDown();
    }
  };
  OnKeyPress = [this](ui::Control&, char32_t& key) {
    const char32_t c = key;
    // Only printable, non-space characters start a new name: typing 'a' opens the keyboard with
    // 'a' replacing the whole name. Spaces and control keys go on to other handlers.
    if (!QChar::isPrint(c) || QChar::isSpace(c)) return;
    key = 0;
    EditName(c);
  };

  // A backslash path keeps only its last part. For "sub/x.s1p" with kind 0, name is "x.s1p" and
  // Folder is "sub"; an empty path gives "noname" and an empty Folder.
  const std::string s = AfterBackslash(path);
  const fs::path given(s);
  std::string name = given.filename().string();
  // filename() of "a/.." is "..", and of "a/" is empty; neither can name a file, so both become
  // "noname".
  if (name.empty() || name == "." || name == "..") name = "noname";
  Folder = given.parent_path().string();
  // A relative folder is taken under the data root, not under the process's current folder.
  if (!Folder.empty() && fs::path(Folder).is_relative()) {
    Folder = JoinPath(platform::Paths::dataRoot(), Folder);
  }
  if (Folder.empty() || !CanList(Folder)) {
    Folder = KindFolder(kind).empty() ? platform::Paths::dataRoot() : platform::Paths::folder(KindFolder(kind));
  }
  // lexically_normal turns "a/./b/../c" into "a/c" without touching the disk, and the trailing '/'
  // it may leave is trimmed.
  Folder = Trimmed(fs::path(Folder).lexically_normal().string());
  // The kind folder chosen above may itself not be listable, so the chain of fallbacks runs once
  // more on the normalized folder.
  EnsureFolder();
  // The listing filters by the given name's extension, not the kind's, so "x.csv" with kind 0
  // lists .csv files. A bare "x" with kind 7 becomes "x.lim".
  Extension = fs::path(name).extension().string();
  if (Extension.empty()) {
    Extension = KindExtension(kind);
    name += Extension;
  }
  FileName = JoinPath(Folder, name);
  ShowPath();
  ShowName();
  ListDrives();
  ListFolder(Extension);
  // FillList needs the lists built by ListDrives and ListFolder. Layout then sizes the rows
  // FillList created and places the thumb.
  FillList();
  Layout();
}

TDriveListFrm::~TDriveListFrm() = default;

void TDriveListFrm::EnsureFolder() {
  // The kind's folder is tried only when the current folder cannot be listed, and the data root
  // only after that.
  if (CanList(Folder)) return;
  const std::string kindFolder = KindFolder(Kind);
  if (!kindFolder.empty()) {
    const std::string candidate = platform::Paths::folder(kindFolder);
    if (CanList(candidate)) {
      Folder = Trimmed(candidate);
      return;
    }
  }
  Folder = Trimmed(platform::Paths::dataRoot());
}

std::string TDriveListFrm::NamePart() const {
  // FileName is always built with JoinPath, so its last '/' separates folder and name:
  // "/d/State/a.cfg" gives "a.cfg".
  const size_t k = FileName.rfind('/');
  return k == std::string::npos ? FileName : FileName.substr(k + 1);
}

void TDriveListFrm::ShowPath() { SetValueText(*pnPathValue, Shown(Folder) + kBlankText); }

void TDriveListFrm::ShowName() {
  // A refused name is shown in place of FileName's name, so the user sees what was typed and can
  // correct it.
  SetValueText(*pnFileValue, Shown(RefusedName.empty() ? NamePart() : RefusedName) + kBlankText);
}

// "/" comes first, then home, the data root and the mounted volumes. A root equal to an earlier
// one after trimming, for example a data root that is the home folder, appears once.
void TDriveListFrm::ListDrives() {
  Drives.clear();
  auto add = [this](std::string root) {
    root = Trimmed(root);
    if (root.empty()) return;
    if (std::find(Drives.begin(), Drives.end(), root) == Drives.end()) Drives.push_back(root);
  };
  add("/");
  add(QDir::homePath().toStdString());
  add(platform::Paths::dataRoot());
  for (const std::string& root : ui::MountedVolumeRoots()) add(root);
}

void TDriveListFrm::ListFolder(const std::string& extension) {
  Folders.clear();
  Files.clear();
  std::error_code ec;
  // skip_permission_denied with an error_code leaves an unreadable folder with empty lists, and an
  // error while stepping ends the loop with the entries gathered so far.
  fs::directory_iterator it(fs::path(Folder), fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    // The entry's type comes with the listing; links are followed, and a broken link or a link
    // loop is neither a folder nor a file and is left out.
    std::error_code kindError;
    // Directories go to Folders whatever their name, so dot-folders are listed. The cheap name
    // checks run before is_regular_file, which may need to look up the file.
    if (it->is_directory(kindError)) {
      Folders.push_back(std::move(name));
    } else if (!kindError && name.front() != '.' && EndsWithAsciiNoCase(name, extension) &&
               it->is_regular_file(kindError) && !kindError) {
      Files.push_back(std::move(name));
    }
  }
  std::sort(Folders.begin(), Folders.end(), LessNoCase);
  std::sort(Files.begin(), Files.end(), LessNoCase);
  // ".." is inserted after sorting so it stays the first row. At "/" there is no parent, so it is
  // omitted.
  if (Folder != "/") Folders.insert(Folders.begin(), "..");
}

void TDriveListFrm::FillList() {
  // Folders come before Files, so a row below Folders.size() is a folder. sgListClick and
  // sgListDblClick depend on this order.
  const std::vector<std::string> rows = [this] {
    if (DriveMode) return Drives;
    std::vector<std::string> all = Folders;
    all.insert(all.end(), Files.begin(), Files.end());
    return all;
  }();
  // The grid keeps one row even for an empty folder, and that cell is cleared so an earlier entry
  // does not remain.
  sgList->SetRowCount(std::max<int>(1, static_cast<int>(rows.size())));
  if (rows.empty()) sgList->SetCell(0, 0, "");
  for (size_t i = 0; i < rows.size(); ++i) {
    const bool folderRow = !DriveMode && i < Folders.size();
    // Folder rows are bracketed, as in "[..]", to tell them from files.
    sgList->SetCell(0, static_cast<int>(i), folderRow ? "[" + Shown(rows[i]) + "]" : Shown(rows[i]));
  }
  sgList->SetCurrent(0, 0);
  sgList->SetTopRow(0);
  sgList->Invalidate();
  UpdateThumb();
}

bool TDriveListFrm::Enter(const std::string& folder) {
  // ".." targets come in already resolved by parent_path. Normalizing here also covers drive roots
  // and trailing slashes.
  const std::string target = Trimmed(fs::path(folder).lexically_normal().string());
  if (!CanList(target)) return false;
  Folder = target;
  return true;
}

void TDriveListFrm::sgListClick() {
  if (DriveMode) return;
  const int row = sgList->Row();
  // With 3 folders, row 5 is file 2. Folder rows give a negative index and are ignored.
  const int file = row - static_cast<int>(Folders.size());
  if (row < 0 || file < 0 || file >= static_cast<int>(Files.size())) return;
  FileName = JoinPath(Folder, Files[static_cast<size_t>(file)]);
  // Picking a listed file replaces any refused name.
  RefusedName.clear();
  ShowName();
  ShowPath();
}

void TDriveListFrm::sgListDblClick() {
  const int row = sgList->Row();
  // The name is read before Folder changes, so the same name is joined to the newly entered folder
  // below.
  const std::string name = NamePart();
  if (DriveMode) {
    // Any double click in drive mode leaves drive mode and restores the key's colours, whether or
    // not a drive was entered.
    if (row >= 0 && row < static_cast<int>(Drives.size())) Enter(Drives[static_cast<size_t>(row)]);
    DriveMode = false;
    btDrive->SetColor(ui::clGray);
    btDrive->SetLightColor(ui::clSilver);
  } else if (row >= 0 && row < static_cast<int>(Folders.size())) {
    const std::string& sub = Folders[static_cast<size_t>(row)];
    // parent_path of a trimmed folder: "/data/State" gives "/data".
    const std::string target = sub == ".." ? fs::path(Folder).parent_path().string() : JoinPath(Folder, sub);
    // A folder removed meanwhile leaves the browser where it can list.
    if (!Enter(target)) EnsureFolder();
  } else {
    // A double click on a file row acts as a single click and does not reload the listing.
    sgListClick();
    return;
  }
  ShowPath();
  FileName = JoinPath(Folder, name);
  ListFolder(Extension);
  FillList();
}

void TDriveListFrm::btDriveMouseDown() {
  DriveMode = true;
  btDrive->SetColor(0xC0FFFF);
  btDrive->SetLightColor(0xC0FFFF);
  ListDrives();
  FillList();
}

void TDriveListFrm::pnFileValueMouseDown() { EditName(0); }

// An empty name leaves the name and the refused state unchanged.
void TDriveListFrm::KeepName(const std::string& name) {
  if (name.empty()) return;
  RefusedName.clear();
  FileName = JoinPath(Folder, name);
  ShowName();
}

void TDriveListFrm::EditName(char32_t firstChar) {
  // The keyboard starts from the refused name, so the user corrects it instead of retyping it.
  std::string name = RefusedName.empty() ? NamePart() : RefusedName;
  // The browser is hidden while the keyboard is up. The keyboard lives in its own scope so it is
  // destroyed before the browser shows again.
  SetVisible(false);
  int result = ui::mrCancel;
  {
    TVirtualKeyboardFrm keyboard(this, name, firstChar);
    result = keyboard.ShowModal();
  }
  // A typed name names a file of the folder shown: one that would lead elsewhere is refused.
  const bool confined = name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
                        name != "." && name != "..";
  // Cancelling the keyboard leaves both FileName and RefusedName as they were.
  if (result == ui::mrOk) {
    if (confined) {
      FileName = JoinPath(Folder, name);
      RefusedName.clear();
    } else {
      RefusedName = name;
    }
    ShowName();
  }
  SetVisible(true);
  BringToFront();
  SetFocus();
  // The refusal is reported only after the browser is visible and focused again, so the message
  // appears over it.
  if (result == ui::mrOk && !confined) ReportRefusedName();
}

void TDriveListFrm::ReportRefusedName() {
  ui::MessageBox::Get().Show(TranslateFormat(
      "\"%1\" is not a file name of this folder: a name holds no \"/\" or \"\\\" and is not \".\" or \"..\".",
      {Shown(RefusedName)}));
}

void TDriveListFrm::btOkMouseDown() {
  // A refused name repeats its message and keeps the browser open.
  if (!RefusedName.empty()) {
    ReportRefusedName();
    return;
  }
  const std::string name = NamePart();
  // A name that cannot be a file leaves Ok without effect and writes nothing to the caller.
  if (name.empty() || name == "." || name == "..") return;
  PathRef = FileName;
  CloseWith(ui::mrOk);
}

void TDriveListFrm::btCancelMouseDown() { CloseWith(ui::mrCancel); }

// The thumb sits in the margin right of the grid, one margin wide. With no thumb it collapses to
// zero height at the grid's top.
void TDriveListFrm::UpdateThumb() {
  const std::optional<TThumb> thumb = GetGridRowThumb(*sgList);
  const ui::Rect list = sgList->BoundsRect();
  const int m = ViewProperties->Margin;
  if (!thumb || thumb->Length <= 0) {
    VScrollShape->SetBounds(list.Right + m, list.Top, m, 0);
    return;
  }
  VScrollShape->SetBounds(list.Right + m, thumb->Position, m, thumb->Length);
}

// Widths come from the text width of 20 and of 10 'H's on a button. The form is 9 fields, 6
// margins and 5 pixels tall, and the grid spans 5 fields plus 5 pixels.
void TDriveListFrm::Layout() {
  ApplyButtonFont();
  const int f = ViewProperties->FieldHeight;
  const int m = ViewProperties->Margin;
  const int w20 = ButtonTextWidth(std::string(20, 'H'));
  const int w10 = ButtonTextWidth(std::string(10, 'H'));
  const int width = 2 * w20 + 3 * m;
  SetClientSize(width, 9 * f + 6 * m + 5);
  TopPanel->SetBoundsRect(ui::Rect(m, m, width - 2 * m - w10, f + m));
  btDrive->SetBoundsRect(ui::Rect(width - m - w10, m, width - m, f + m));
  PlaceCaptionPanels(*pnPath, *pnPathValue, ui::Rect(m, f + 2 * m, width - m, 2 * f + 2 * m));
  // The grid stops 3 margins from the right edge, leaving one margin before the thumb, the thumb's
  // own margin width, and one margin after it.
  sgList->SetBoundsRect(ui::Rect(m, 2 * f + 3 * m, width - 3 * m, 7 * f + 3 * m + 5));
  sgList->SetDefaultRowHeight(f);
  for (int r = 0; r < sgList->RowCount(); ++r) sgList->SetRowHeight(r, f);
  // The grid is width - 4m wide (from m to width - 3m), so its one column fills it.
  sgList->SetColWidth(0, width - 4 * m);
  // b is the grid's bottom edge, so the File box and the buttons stack below it a margin apart.
  const int b = 7 * f + 3 * m + 5;
  PlaceCaptionPanels(*pnFile, *pnFileValue, ui::Rect(m, b + m, width - m, b + f + m));
  btCancel->SetBoundsRect(ui::Rect(m, b + f + 2 * m, m + w20, b + 2 * f + 2 * m));
  btOk->SetBoundsRect(ui::Rect(2 * m + w20, b + f + 2 * m, 2 * m + 2 * w20, b + 2 * f + 2 * m));
  UpdateThumb();
}
