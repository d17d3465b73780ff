// SPDX-License-Identifier: GPL-3.0-or-later
#include "source_decoding.hpp"

#include <algorithm>
#include <cstring>
#include <new>

#include "byte_map.hpp"
#include "controls.hpp"
#include "file_io.hpp"
#include "text_tools.hpp"

namespace runeshift {

ByteTexts ReadByteTexts(const ProgramState& state) {
    ByteTexts texts;
    for (int b = 0; b < 256; ++b) {
        texts[b] = (b == '\n' || b == '\r') ? CharText(b) : state.controls.GetText(CellControl(b));
    }
    return texts;
}

Result<Text> ExpandBytes(std::string_view bytes, const ByteTexts& texts, std::size_t maxLength) {
    return ByteMap(texts).MapText(bytes, maxLength);
}

Status LoadSourceFile(ProgramState& state, const std::string& path) {
    // A file the window cannot hold is refused like an unreadable one, before
    // anything is built from it.
    const std::size_t limit = std::min(kMaxTextLength, state.controls.PaneCapacity());
    const Status loaded = CatchingOutOfMemory(path, [&]() -> Status {
        Result<std::string> file = ReadWholeFile(path, limit);
        if (!file) return file.error();
        if (!file.value().empty()) {
            Result<Text> source = ExpandBytes(file.value(), ReadByteTexts(state), limit);
            if (!source) return Error{source.error().kind, path, source.error().number};
            file.value() = std::string();
            state.controls.SetText(ControlId::SourcePane, std::move(source.value()));
        }
        return Ok();
    });
    if (!loaded) return loaded;
    Redecode(state);
    return Ok();
}

namespace {

// The length of `length` characters wrapped at `width` (0: not wrapped);
// nullopt when it is over `limit`.
std::optional<std::size_t> WrappedLength(std::size_t length, int width, std::size_t limit) {
    if (width <= 0) return length <= limit ? std::optional(length) : std::nullopt;
    return CutLength(length, static_cast<std::uint64_t>(width), limit);
}

// The decoded text of a source, wrapped at a width, made a block at a time:
// the blocks can be compared with the text they replace before any of it is
// overwritten, and wrapping needs no unwrapped copy of the whole text.
class DecodedBlocks {
public:
    DecodedBlocks(const ByteMap& map, std::string_view source, int width)
        : map_(map),
          source_(source),
          step_(std::max<std::size_t>(1, kBlock / std::max<std::size_t>(1, map.LongestText()))),
          mapped_(step_ * std::max<std::size_t>(1, map.LongestText()) + ByteMap::kSlack, '\0') {
        if (width > 0) {
            cutter_.emplace(static_cast<std::uint64_t>(width));
            wrapped_.resize(cutter_->Room(mapped_.size()));
        }
    }

    // The next block, or the empty view at the end.
    std::string_view Next() {
        while (done_ < source_.size()) {
            const std::size_t n = std::min(step_, source_.size() - done_);
            const char* end = map_.Map(Input(), n, mapped_.data());
            done_ += n;
            const std::string_view block(mapped_.data(),
                                         static_cast<std::size_t>(end - mapped_.data()));
            if (block.empty()) continue;  // bytes that all vanish
            return cutter_ ? Wrap(block) : block;
        }
        if (cutter_) {
            // CR LF after the last piece too.
            const char* end = cutter_->End(tail_.data());
            return {tail_.data(), static_cast<std::size_t>(end - tail_.data())};
        }
        return {};
    }

    // All that is still to come, written from `out` on, which has room for it
    // and ByteMap::kSlack bytes more. Gives the end of what was written.
    char* Rest(char* out) {
        if (!cutter_) {
            out = map_.Map(Input(), source_.size() - done_, out);
            done_ = source_.size();
            return out;
        }
        for (std::string_view block = Next(); !block.empty(); block = Next()) {
            std::memcpy(out, block.data(), block.size());
            out += block.size();
        }
        return out;
    }

private:
    // Decoded text of about this many bytes a block: it stays in the cache.
    static constexpr std::size_t kBlock = 64 << 10;

    [[nodiscard]] const unsigned char* Input() const {
        return reinterpret_cast<const unsigned char*>(source_.data()) + done_;
    }

    // The count of a piece runs on across blocks, over decoded characters only.
    std::string_view Wrap(std::string_view block) {
        const char* end = cutter_->Put(block.data(), block.size(), wrapped_.data());
        return {wrapped_.data(), static_cast<std::size_t>(end - wrapped_.data())};
    }

    const ByteMap& map_;
    std::string_view source_;
    std::size_t step_;
    std::size_t done_ = 0;  // source bytes mapped
    std::optional<PieceCutter> cutter_;
    std::array<char, 2> tail_{};
    Text mapped_;
    Text wrapped_;
};

// The decoded pane's new text, built in the memory of the text it replaces
// (Controls::TakePaneText); nullopt when the pane holds that text already.
// The empty text when the pane cannot hold it.
std::optional<Text> DecodeOverPane(Controls& controls, const SubstitutionTable& table,
                                   std::size_t limit) {
    const std::string_view source = controls.PaneText(ControlId::SourcePane);
    const ByteMap map(table);
    const std::optional<std::size_t> length = map.MappedLength(source, limit);
    if (!length) return Text{};
    const int width = controls.SliderPosition();
    const std::optional<std::size_t> total = WrappedLength(*length, width, limit);
    if (!total) return Text{};

    // Compared first: the same text again must leave the pane as it stands,
    // and what agrees with the old text need not be written again.
    DecodedBlocks blocks(map, source, width);
    std::size_t same = 0;
    std::string_view differing;
    if (const Text& old = controls.PaneText(ControlId::DecodedPane); old.size() == *total) {
        for (differing = blocks.Next(); !differing.empty(); differing = blocks.Next()) {
            if (old.compare(same, differing.size(), differing) != 0) break;
            same += differing.size();
        }
        if (differing.empty()) return std::nullopt;
    }

    Text text = controls.TakePaneText(ControlId::DecodedPane);
    const std::size_t room = *total + ByteMap::kSlack;
    // A block far larger than the text would hold memory that nothing uses.
    if (text.capacity() < room || text.capacity() - room > room / 4) {
        Text().swap(text);  // gives the old block back before the new one is had
        text.reserve(room);
        text.resize(room);
        DecodedBlocks all(map, source, width);
        text.resize(static_cast<std::size_t>(all.Rest(text.data()) - text.data()));
        return text;
    }
    text.resize(room);
    char* out = text.data() + same;
    if (!differing.empty()) {
        std::memcpy(out, differing.data(), differing.size());
        out += differing.size();
    }
    text.resize(static_cast<std::size_t>(blocks.Rest(out) - text.data()));
    return text;
}

}  // namespace

void Redecode(ProgramState& state) {
    Controls& controls = state.controls;
    const std::size_t limit = std::min(kMaxDecodedLength, controls.PaneCapacity());
    const int line = controls.FirstVisibleLine(ControlId::DecodedPane);
    std::optional<Text> decoded;
    try {
        decoded = DecodeOverPane(controls, state.table, limit);
    } catch (const std::bad_alloc&) {
        // Like a decode that the pane cannot hold, one that memory cannot hold
        // shows nothing, which the user can mend by editing the table.
        decoded = Text{};
    }
    if (!decoded) {
        // The pane keeps its view and caret.
        controls.SetText(ControlId::DecodedPane, controls.PaneText(ControlId::DecodedPane));
        return;
    }
    controls.SetText(ControlId::DecodedPane, std::move(*decoded));
    // Relative to where the pane now stands.
    const int delta = line - controls.FirstVisibleLine(ControlId::DecodedPane);
    if (delta != 0) controls.ScrollLines(ControlId::DecodedPane, delta);
}

}  // namespace runeshift
