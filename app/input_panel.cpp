/*
 * Turns the operator's pick of a video source into an InputChoice and draws the Input tab around
 * it. The helpers for addresses, paths and routing keep no state and work from their arguments
 * alone. The capture, stream, NDI and demo sections hand their choice straight to
 * App::startInput(). A video file takes a longer way: its dialog ends on a later pass, and
 * App::openFile() then asks routeForFile() where the path belongs. connectFirstNdiSource() starts
 * an input without the panel.
 */
#include "app/input_panel.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

#include <imgui.h>

#include "app/app.h"
#include "app/panel_view.h"
#include "app/style.h"
#include "app/ui.h"
#include "app/window_system.h"
#include "ndi/ndi.h"

namespace vdt {

bool streamAddressAccepted(std::string_view text) {
    return text.starts_with("rtsp://") || text.starts_with("srt://");
}

// Returns the first problem found, checking the scheme, then the host and the port, or an empty
// string when there is none. The stream section enables its button by that empty result.
std::string streamAddressProblem(std::string_view text) {
    if (text.empty())
        return "Type an rtsp:// or srt:// address.";
    if (!streamAddressAccepted(text))
        return "Only rtsp:// and srt:// addresses can be opened, like srt://host:9000.";
    bool srt = text.starts_with("srt://");
    std::string_view rest = text.substr(srt ? 6 : 7);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?"));
    std::string_view query = rest.find('?') == std::string_view::npos ? "" : rest.substr(rest.find('?'));
    // A user name and password are cut off before the host is read. Searching from the end keeps
    // an @ inside the password from being taken for the separator.
    if (size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority = authority.substr(at + 1);
    std::string_view host = authority, port;
    // The colons of an IPv6 address are not port separators, so brackets are handled before the
    // search for one: [::1]:9000 gives the host ::1 and the port 9000.
    if (authority.starts_with('[')) { // an IPv6 address in brackets
        size_t end = authority.find(']');
        if (end == std::string_view::npos)
            return "The address's host has an opening [ without its closing ].";
        host = authority.substr(1, end - 1);
        std::string_view after = authority.substr(end + 1);
        if (after.starts_with(':'))
            port = after.substr(1);
        else if (!after.empty())
            return "After the host in [ ] only a port can follow, like [::1]:9000.";
    } else if (size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
        if (port.empty())
            return "The address ends in a colon without a port after it.";
    }
    // An SRT listener may leave the host out: it waits on every address.
    bool listener = srt && query.find("mode=listener") != std::string_view::npos;
    if (host.empty() && !listener)
        return srt ? "The address needs a host, like srt://host:9000."
                   : "The address needs a host, like rtsp://host/stream.";
    if (srt && authority.find(':') == std::string_view::npos)
        return "An SRT address needs a port, like srt://host:9000.";
    if (!port.empty()) {
        // Length and digits are checked before std::stoi, which throws on text without a number
        // and on values too large for an int. 99999 passes this check and fails the range below.
        bool digits =
            port.size() <= 5 && std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!digits || std::stoi(std::string(port)) < 1 || std::stoi(std::string(port)) > 65535)
            return "The port must be a number from 1 to 65535.";
    }
    if (host.find_first_of(" \t") != std::string_view::npos)
        return "The address's host cannot hold spaces.";
    return {};
}

std::string fileNameOf(const std::string& path) {
    // Both kinds of slash count as separators. A path without one is returned whole.
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string extensionOf(const std::string& path) {
    // Searching the file name alone keeps a dot in a folder's name out: /clips.v2/Match.MP4 gives
    // ".mp4", while /clips.v2/match gives an empty string.
    std::string name = fileNameOf(path);
    size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return {};
    std::string extension = name.substr(dot);
    // std::tolower is undefined for negative values other than EOF, and a plain char may be
    // negative for bytes beyond ASCII, hence the unsigned char.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}

FileRoute routeForFile(const std::string& path, Tab tab, bool inputOpen, size_t graphicCount) {
    static const char* const videos[] = {".mp4", ".mov", ".mkv", ".avi", ".ts", ".mxf", ".m4v", ".webm", ".wmv"};
    std::string extension = extensionOf(path);
    if (extension == ".vdt")
        return FileRoute::Setup;
    // A video becomes a graphic when the Graphic tab is shown, an input is open and there are
    // fewer than 8 graphics. If one of these fails, it is opened as the input.
    if (std::find(std::begin(videos), std::end(videos), extension) != std::end(videos))
        return tab == Tab::Graphic && inputOpen && graphicCount < 8 ? FileRoute::Graphic : FileRoute::Input;
    // Other extensions, and names without one, are left to the graphics to open.
    return FileRoute::Graphic;
}

InputChoice fileChoice(const std::string& path) {
    return {InputKind::File, fileNameOf(path), path, 0};
}

InputChoice streamChoice(const std::string& address) {
    // The fixed name is what "Connected:" shows, so an address that holds a password does not
    // appear there.
    return {InputKind::Stream, "Network stream", address, 0};
}

InputChoice demoChoice() {
    return {InputKind::Demo, "Demo pitch", "", 0};
}

namespace {

// While a new input is tried the current one stays on: it reads "Connecting
// to", with the tried source's own word, and can be given up.
void drawTrial(App& app) {
    const InputChoice& tried = app.trial.choice;
    // A stream's name is the same for every address, so the address is shown instead, passed
    // through withoutSecrets() first.
    std::string what = tried.kind == InputKind::Stream ? withoutSecrets(tried.value) : tried.name;
    ImGui::TextWrapped("Connecting to %s ...", what.c_str());
    std::string status = app.trial.source->statusText();
    if (!status.empty())
        hintLine(status.c_str());
    // This comes last because reset() destroys the source whose status is read above.
    if (wideButton("Stop connecting", false, true))
        app.trial.reset();
}

void drawConnected(App& app) {
    ImGui::TextWrapped("Connected: %s", app.inputText.c_str());
    std::string status = app.source->statusText();
    if (!status.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(240, 176, 64, 255));
        ImGui::TextWrapped("%s", status.c_str());
        ImGui::PopStyleColor();
    }
    if (wideButton("Disconnect", false, true))
        app.closeInput();
}

// A full-width combo of `entries` showing `closed`; the chosen position or -1.
int chooser(const char* id, const std::string& closed, const std::vector<std::string>& entries, int current) {
    int chosen = -1;
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    // ImGui wants EndCombo() called just when BeginCombo() returned true, so it stays inside this
    // block.
    if (ImGui::BeginCombo(id, closed.c_str())) {
        for (int i = 0; i < int(entries.size()); i++) {
            if (ImGui::Selectable(entries[size_t(i)].c_str(), i == current))
                chosen = i;
        }
        ImGui::EndCombo();
    }
    return chosen;
}

void drawCaptureSection(App& app) {
    section("Camera or capture card");
    CaptureChooser& capture = app.capture;
    int device = chooser("##dev", capture.deviceText(), capture.deviceEntries(), capture.chosenDevice());
    if (device >= 0)
        capture.chooseDevice(device);
    // The picture sizes belong to the chosen device, so they are drawn after a new choice above
    // has taken effect, and not at all while no device is chosen.
    if (capture.chosenDevice() >= 0) {
        int mode = chooser("##mode", capture.modeText(), capture.modeEntries(), capture.chosenMode());
        if (mode >= 0)
            capture.chooseMode(mode);
    }
    // The reasons follow the order in which the operator meets them, and the first that holds is
    // given: an empty list is named before a missing choice. The last one is what remains when the
    // others do not apply.
    const char* whyNot = capture.listingDevices()     ? "The list of cameras is still being made."
                         : capture.devices().empty()  ? "No camera or capture card was found. Connect one and "
                                                        "press \"Refresh list\"."
                         : capture.chosenDevice() < 0 ? "Choose a camera or capture card first."
                         : capture.readingModes()     ? "The camera's picture sizes are still being read."
                                                      : "This camera offers no picture size that can be used.";
    if (wideButton("Connect", true, capture.canConnect(), whyNot))
        app.startInput(capture.connectChoice());
    if (wideButton("Refresh list", false, !capture.listingDevices(), "The list of cameras is still being made."))
        capture.refresh();
}

void drawVideoFileSection(App& app) {
    section("Video file");
    // openFile() runs on a later pass and routes the path by its extension and the tab shown by
    // then.
    if (wideButton("Open a video file", false, !app.dialogOpen(), "A file dialog is open already."))
        app.askForFile({"Open a video file", "Video", videoFilePatterns, {}, false}, noFileDialogMessage,
                       [](App& later, const std::string& path) { later.openFile(path); });
}

void drawStreamSection(App& app) {
    section("Network stream");
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    ImGui::InputTextWithHint("##stream", "rtsp:// or srt:// address", app.streamAddress.data(),
                             app.streamAddress.size());
    // ImGui keeps the 512-byte buffer zero-terminated, so the address holds 511 bytes at most.
    std::string address(app.streamAddress.data());
    std::string problem = streamAddressProblem(address);
    // An empty field gives no warning line, but its problem text still disables the button and is
    // passed as the reason.
    if (!problem.empty() && !address.empty())
        warningLine(problem);
    if (wideButton("Connect to stream", false, problem.empty(), problem.c_str()))
        app.startInput(streamChoice(address));
}

void greyLine(const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(150, 158, 170, 255));
    ImGui::TextWrapped("%s", text);
    ImGui::PopStyleColor();
}

void drawNdiSection(App& app) {
    section("NDI\xc2\xae source");
    NdiChooser& ndi = app.ndiSources;
    ndi.refreshIfDue(nowMs());
    // The refresh and the hiding of the app's own output come before the names are read, so that
    // the positions used below refer to one and the same list.
    ndi.hideOwnOutput(app.ndiOutput ? ndiNetworkName(app.ndiOutput->name) : std::string());
    std::vector<std::string> names = ndi.names();
    // A chosen source that is not in the list gives one past the last name, so no name is marked
    // as current.
    int current = int(std::find(names.begin(), names.end(), ndi.chosen()) - names.begin());
    int chosen = chooser("##ndisrc", ndi.closedText(), ndi.entries(), current);
    if (chosen >= 0)
        ndi.choose(chosen);
    if (wideButton("Connect to NDI source", false, ndi.canConnect()))
        app.startInput(ndi.connectChoice());
    greyLine(ndiTrademarkText);
    if (linkText(ndiHomePage))
        openWebPage(ndiHomePage);
}

void drawTryItOutSection(App& app) {
    section("Try it out");
    if (wideButton("Use the demo pitch", false, true))
        app.startInput(demoChoice());
}

} // namespace

// Blocks the calling thread while it waits between tries. With an input already open it returns
// true without listing anything.
bool connectFirstNdiSource(App& app, const std::string& part, const NdiChooser::Lister& list, int tries,
                           double apartMs) {
    // The pause comes before the second and later tries: 3 tries 500 ms apart wait 1 s in all,
    // besides the time the listing takes.
    for (int i = 0; i < tries && !app.source; i++) {
        if (i > 0)
            std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(apartMs));
        for (auto& [name, address] : list())
            if (name.find(part) != std::string::npos) {
                // The break leaves just the inner loop. If startInput() could not make the source,
                // app.source is still empty and the next try lists the sources again.
                app.startInput({InputKind::Ndi, name, name, 0});
                break;
            }
    }
    return app.source != nullptr;
}

void drawInputPanel(App& app) {
    panelTitle("Input", "Choose where the video comes from.");
    // The current input and a tried one can show together. The sections below are drawn in either
    // case, so another input can be chosen without disconnecting first.
    if (app.source)
        drawConnected(app);
    if (app.trial.source)
        drawTrial(app);
    if (!app.inputNote.empty())
        warningLine(app.inputNote);
    drawCaptureSection(app);
    drawVideoFileSection(app);
    drawStreamSection(app);
    drawNdiSection(app);
    drawTryItOutSection(app);
}

} // namespace vdt
