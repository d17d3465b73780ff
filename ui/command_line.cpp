// SPDX-License-Identifier: GPL-3.0-or-later
#include "command_line.hpp"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>
#include <array>
#include <string_view>

#include "errors.hpp"

namespace runeshift {

namespace {

struct QtOption {
    std::string_view name;
    std::string_view valueName;  // "" for a flag
    std::string_view description;
};

// The options that QGuiApplication and QApplication take for themselves.
constexpr std::array<QtOption, 21> kQtOptions{{
    {"platform", "name[:options]", "the platform plugin, for example xcb, wayland or offscreen"},
    {"platformpluginpath", "path", "a folder to look for platform plugins in"},
    {"platformtheme", "name", "the platform theme"},
    {"plugin", "name", "an extra plugin to load"},
    {"display", "host:screen", "the X display to use"},
    {"geometry", "geometry", "the main window's position on X11"},
    {"title", "title", "the main window's title on X11"},
    {"icon", "icon", "the main window's icon on X11"},
    {"name", "name", "the application's instance name on X11"},
    {"visual", "id", "the X visual to draw with"},
    {"qwindowgeometry", "geometry", "the main window's position"},
    {"qwindowicon", "icon", "the main window's icon"},
    {"qwindowtitle", "title", "the main window's title"},
    {"session", "session", "the session to restore"},
    {"style", "style", "the widget style"},
    {"stylesheet", "file", "a style sheet for the window"},
    {"reverse", "", "lay the window out from right to left"},
    {"widgetcount", "", "report undestroyed widgets at exit"},
    {"nograb", "", "never grab the mouse or the keyboard"},
    {"dograb", "", "allow grabbing even under a debugger"},
    {"testability", "", "load Qt's testability plugin"},
}};

QString FromView(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void Configure(QCommandLineParser& parser, bool showQtOptions) {
    parser.setApplicationDescription(QStringLiteral(
        "Show the bytes of FILE through an editable table of 256 entries, one per byte\n"
        "value, and the decoded text beside them. A non-empty scrolly.txt in the\n"
        "working directory is loaded after FILE."));
    parser.addHelpOption();
    parser.addVersionOption();
    // Qt spells its options with one dash; "--name" works as well.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const QtOption& qt : kQtOptions) {
        QCommandLineOption option(FromView(qt.name), FromView(qt.description),
                                  FromView(qt.valueName));
        if (!showQtOptions) option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    parser.addPositionalArgument(
        QStringLiteral("FILE"),
        QStringLiteral("the file to load (one at most); after --, a name that begins with a dash"),
        QStringLiteral("[FILE]"));
}

}  // namespace

WindowArguments ParseWindowArguments(const std::vector<std::string>& args) {
    // Latin-1 maps each byte to one character and back, so the file name
    // comes out exactly as it came in, even when it is not valid UTF-8.
    QStringList list;
    for (const std::string& arg : args) {
        list.append(QString::fromLatin1(arg.data(), static_cast<qsizetype>(arg.size())));
    }
    if (list.isEmpty()) list.append(QStringLiteral("runeshift"));

    QCommandLineParser parser;
    Configure(parser, false);
    WindowArguments parsed;
    const bool ok = parser.parse(list);
    // A mistake anywhere on the line is a mistake, help asked for or not, as
    // with the GNU tools: "--bogus --help" and "--help=1" are refused.
    if (!ok) {
        parsed.action = WindowArguments::Action::UsageError;
        parsed.error = parser.errorText().simplified();
    } else if (parser.isSet(QStringLiteral("help"))) {
        parsed.action = WindowArguments::Action::Help;
    } else if (parser.isSet(QStringLiteral("help-all"))) {
        parsed.action = WindowArguments::Action::HelpAll;
    } else if (parser.isSet(QStringLiteral("version"))) {
        parsed.action = WindowArguments::Action::Version;
    } else {
        // One window shows one file: a second one is refused rather than
        // silently left unopened.
        const QStringList operands = parser.positionalArguments();
        if (operands.size() > 1) {
            parsed.action = WindowArguments::Action::UsageError;
            const std::string extra = operands.at(1).toLatin1().toStdString();
            parsed.error = QStringLiteral("one FILE at most; '%1' is one too many")
                               .arg(QString::fromUtf8(EscapeControls(extra).c_str()));
        } else if (!operands.isEmpty()) {
            parsed.file = operands.front().toLatin1().toStdString();
        }
    }
    return parsed;
}

QString WindowHelpText(bool withQtOptions) {
    QCommandLineParser parser;
    Configure(parser, withQtOptions);
    return parser.helpText();
}

}  // namespace runeshift
