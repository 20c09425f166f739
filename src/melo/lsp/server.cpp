/*
 * Runs the language server: one loop reads messages, hands them to the handlers, and between
 * bursts starts compiles on threads of their own. A change marks its document due; when the time
 * comes a first compile without notes brings the diagnostics, and a second one, once the editor
 * has been quiet, adds the notes. At most one compile of each sort runs in the background, and its
 * thread only fulfils a promise and pokes the inbox. Documents, due times and results are touched
 * by the loop's thread alone, which is why they need no lock. A request that needs an analysis at
 * once waits for the running compile or compiles on the loop's thread.
 */
#include "melo/lsp/server.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "melo/lsp/completion.h"
#include "melo/lsp/diagnostics.h"
#include "melo/lsp/document_symbols.h"
#include "melo/lsp/features/code_actions.h"
#include "melo/lsp/features/definition.h"
#include "melo/lsp/features/document_highlight.h"
#include "melo/lsp/features/folding_ranges.h"
#include "melo/lsp/features/formatting.h"
#include "melo/lsp/features/inlay_hints.h"
#include "melo/lsp/file_uri.h"
#include "melo/lsp/hover.h"
#include "melo/lsp/semantic_tokens.h"

namespace melo::lsp {

namespace {

constexpr const char* kServerName = "melo lsp";
constexpr const char* kServerVersion = "1.0";
constexpr int kSyncIncremental = 2;

// The most text the changes of one notification may go through, and the
// largest score: as much as one message may bring, which keeps every
// offset within 32 bits.
constexpr std::size_t kMaxChangeWork = std::size_t{1} << 31;
constexpr std::size_t kMaxDocumentBytes = std::size_t{256} << 20;

// How long the editor sends nothing before an analysis' notes compile of
// their own: longer than keystrokes come apart as one types, shorter than
// a pointer rests before a hover.
constexpr auto kNotesQuiet = std::chrono::milliseconds(150);

// The largest debounce a client may ask for.
constexpr int64_t kMaxDebounceMs = 5000;

std::string base_name(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

Server::Server(int in_fd, int out_fd, ServerOptions options)
    : out_fd_(out_fd), options_(std::move(options)), inbox_(in_fd) {
    add_methods();
}

void Server::add_methods() {
    // Asked before a handler runs. "exit" passes at every stage, so a client can end the server
    // even before "initialize"; after "shutdown" it is the only method let through.
    dispatcher_.set_gate([this](const std::string& method, bool is_request) -> std::optional<RequestError> {
        if (method == "exit") return std::nullopt;
        if (stage_ == Stage::starting && method != "initialize")
            return RequestError{error_code::server_not_initialized, "initialize comes first"};
        if (stage_ != Stage::starting && method == "initialize")
            return RequestError{error_code::invalid_request, "initialize came already"};
        if (stage_ == Stage::shut_down && is_request)
            return RequestError{error_code::invalid_request, "the server is shut down"};
        if (stage_ == Stage::shut_down) return RequestError{error_code::invalid_request, ""};
        return std::nullopt;
    });
    dispatcher_.on_request("initialize", [this](const Json& p) { return initialize(p); });
    dispatcher_.on_request("shutdown", [this](const Json&) {
        stage_ = Stage::shut_down;
        return Json(nullptr);
    });
    // Only records the status; run() returns it once this message is dealt with. It is 0 only when
    // "shutdown" came first.
    dispatcher_.on_notification("exit",
                                [this](const Json&) { exit_status_ = stage_ == Stage::shut_down ? 0 : 1; });
    dispatcher_.on_notification("initialized", [](const Json&) {});
    dispatcher_.on_notification("textDocument/didOpen", [this](const Json& p) { open(p); });
    dispatcher_.on_notification("textDocument/didChange", [this](const Json& p) { change(p); });
    dispatcher_.on_notification("textDocument/didClose", [this](const Json& p) { close(p); });
    // The params are checked before the document is looked for.
    dispatcher_.on_request("textDocument/hover", [this](const Json& p) {
        const Position position = position_param(p);
        Document& d = document(p);
        // The hover depends on the score up to the end of the cursor's line, so an earlier
        // analysis that still holds up to there can answer. A line past the last one asks for the
        // whole text.
        const std::size_t end =
            position.line < d.lines().line_count() ? d.lines().line_end(position.line) : d.text().size();
        return answer_analysed(
            p, end, [&](const Document& a) { return hover(a, position); }, hover_reads_notes(d, position));
    });
    dispatcher_.on_request("textDocument/documentSymbol",
                           [this](const Json& p) { return document_symbols(document(p)); });
    dispatcher_.on_text_request("textDocument/semanticTokens/full",
                                [this](const Json& p) { return semantic_tokens(document(p)); });
    dispatcher_.on_text_request("textDocument/semanticTokens/range", [this](const Json& p) {
        // position_param reads a "position" member, so each end of the range is wrapped in one.
        const Range range{position_param({{"position", p.at("range").at("start")}}),
                          position_param({{"position", p.at("range").at("end")}})};
        return semantic_tokens(document(p), range);
    });
    dispatcher_.on_request("textDocument/completion", [this](const Json& p) {
        const Position position = position_param(p);
        Document& d = document(p);
        // Completion takes the document as it stands and does not go through analysed(), so no
        // compile is awaited here while one types.
        return completion(d, position, places_for(d), options_.sound);
    });
    dispatcher_.on_request("textDocument/foldingRange",
                           [this](const Json& p) { return folding_ranges(document(p)); });
    dispatcher_.on_request("textDocument/documentHighlight", [this](const Json& p) {
        const Position position = position_param(p);
        return document_highlights(analysed(p), position);
    });
    dispatcher_.on_request("textDocument/formatting",
                           [this](const Json& p) { return formatting(document(p)); });
    dispatcher_.on_request("textDocument/codeAction", [this](const Json& p) {
        const Range range = range_param(p);
        return code_actions(analysed(p), range);
    });
    dispatcher_.on_request("textDocument/inlayHint", [this](const Json& p) {
        const Range range = range_param(p);
        // With bar numbers off the answer is empty before the document is even looked up, so
        // nothing is compiled for it.
        if (!bar_numbers_) return Json::array();
        const std::size_t end = document(p).lines().offset_of(range.end);
        return answer_analysed(p, end, [&](const Document& a) { return inlay_hints(a, range); });
    });
    dispatcher_.on_notification("workspace/didChangeConfiguration", [this](const Json& p) {
        const Json settings = p.value("/settings/melodine"_json_pointer, Json::object());
        // A missing setting, or one that is not a boolean, leaves the present choice as it was.
        if (const auto b = settings.find("barNumbers"); b != settings.end() && b->is_boolean())
            bar_numbers_ = *b;
    });
    dispatcher_.on_request("textDocument/definition", [this](const Json& p) {
        const Position position = position_param(p);
        return definition(analysed(p), position);
    });
}

// Settles what holds for the whole session. The gate lets nothing but "exit" by before this, so
// the encoding is fixed before the first Document is made with it.
Json Server::initialize(const Json& params) {
    encoding_ = PositionEncoding::utf16;
    if (const auto general = params.find("capabilities"); general != params.end() && general->is_object()) {
        const Json offered = general->value("/general/positionEncodings"_json_pointer, Json::array());
        if (offered.is_array()) {
            for (const Json& e : offered) {
                // UTF-8 wins wherever it stands in the client's list; without it the protocol's
                // default, UTF-16, stays.
                if (e == "utf-8") encoding_ = PositionEncoding::utf8;
            }
        }
    }
    if (const auto init = params.find("initializationOptions"); init != params.end() && init->is_object()) {
        // Held to 0 up to kMaxDebounceMs: -5 becomes 0, which makes a change due at once, and
        // 60000 becomes 5000.
        if (const auto d = init->find("debounceMs"); d != init->end() && d->is_number_integer())
            options_.debounce =
                std::chrono::milliseconds(std::clamp<int64_t>(d->get<int64_t>(), 0, kMaxDebounceMs));
        if (const auto b = init->find("barNumbers"); b != init->end() && b->is_boolean()) bar_numbers_ = *b;
    }
    stage_ = Stage::running;
    Json capabilities = {
        {"positionEncoding", encoding_ == PositionEncoding::utf8 ? "utf-8" : "utf-16"},
        {"textDocumentSync", {{"openClose", true}, {"change", kSyncIncremental}}},
        {"hoverProvider", true},
        {"documentSymbolProvider", true},
        {"completionProvider", {{"triggerCharacters", {"[", ",", "=", "."}}}},
        {"foldingRangeProvider", true},
        {"documentHighlightProvider", true},
        {"definitionProvider", true},
        {"documentFormattingProvider", true},
        {"codeActionProvider", {{"codeActionKinds", {"quickfix"}}}},
        {"inlayHintProvider", true},
        {"semanticTokensProvider", {{"legend", semantic_tokens_legend()}, {"full", true}, {"range", true}}},
    };
    return {{"capabilities", std::move(capabilities)},
            {"serverInfo", {{"name", kServerName}, {"version", kServerVersion}}}};
}

void Server::open(const Json& params) {
    const Json& item = params.at("textDocument");
    const auto& uri = item.at("uri").get_ref<const std::string&>();
    if (uri_has_nul(uri)) throw RequestError{error_code::invalid_params, "a URI with a NUL in it: " + uri};
    const int64_t version = item.value("version", int64_t{0});
    // The message was parsed for this call alone: a large text is moved out
    // of it, not copied beside it.
    std::string text = std::move(const_cast<Json&>(item.at("text")).get_ref<std::string&>());
    documents_[uri] = std::make_unique<Document>(uri, std::move(text), version, encoding_);
    // A newly opened score is due now, with no debounce. The entry also marks a compile still
    // running for an earlier document of the same URI as out of date.
    due_[uri] = Inbox::Clock::now();
}

namespace {

// The new text of a notification that changes the whole text at once, as
// most editors send it: moved out of its message (parsed for this call
// alone), where applying it would copy the document's text and then it.
std::optional<std::string> whole_new_text(const Json& changes) {
    // Several changes, or one with a range, must be applied in order to the present text, so they
    // are left to the loop in change().
    if (!changes.is_array() || changes.size() != 1 || !changes[0].is_object() || changes[0].contains("range"))
        return std::nullopt;
    auto& text = const_cast<Json&>(changes[0].at("text")).get_ref<std::string&>();
    std::optional<std::string> moved(std::in_place, std::move(text));
    return moved;
}

}  // namespace

// Works on a text of its own and hands it to the document only at the end, so a change that throws
// halfway leaves the document as it was. A change to a document that is not open is ignored.
void Server::change(const Json& params) {
    const Json& id = params.at("textDocument");
    const auto found = documents_.find(id.at("uri").get_ref<const std::string&>());
    if (found == documents_.end()) return;
    Document& doc = *found->second;
    const Json& changes = params.at("contentChanges");
    std::optional<std::string> whole = whole_new_text(changes);
    std::string text = whole ? std::string() : doc.text();
    if (whole) text = std::move(*whole);
    // Each change goes through the whole text: thousands of them on a large
    // score would hold the server for minutes.
    if (changes.size() > 1 && changes.size() * text.size() > kMaxChangeWork)
        throw RequestError{error_code::invalid_params,
                           std::to_string(changes.size()) + " changes to a score of " +
                               std::to_string(text.size()) + " bytes, more than one notification may ask (" +
                               std::to_string(kMaxChangeWork) +
                               " bytes gone through); the text is kept as it was"};
    for (const Json& change : changes) {
        // The optional still has a value after its string was moved out, and so still tells that
        // the new text is already in place.
        if (whole) break;
        const auto& replacement = change.at("text").get_ref<const std::string&>();
        if (const auto range = change.find("range"); range != change.end()) {
            // The positions of each change refer to the text the changes before it left, so the
            // line index is built anew every time.
            const LineIndex lines(text, encoding_);
            const std::size_t start = lines.offset_of(position_param({{"position", range->at("start")}}));
            // An end before the start is raised to it, which makes the change a plain insertion at
            // the start.
            const std::size_t end =
                std::max(start, lines.offset_of(position_param({{"position", range->at("end")}})));
            text.replace(start, end - start, replacement);
        } else {
            text = replacement;
        }
    }
    if (text.size() > kMaxDocumentBytes)
        throw RequestError{error_code::invalid_params,
                           "the changes make the score " + std::to_string(text.size()) +
                               " bytes, more than the " + std::to_string(kMaxDocumentBytes) +
                               " a score may have"};
    // Without a version from the client the count goes up by one, so that a compile of the earlier
    // text can be told from this one.
    doc.replace(std::move(text), id.value("version", doc.version() + 1));
    // Each change sets the time anew: with a debounce of 300 ms, changes at 0 and 200 ms make the
    // score due at 500 ms.
    due_[doc.uri()] = Inbox::Clock::now() + options_.debounce;
}

void Server::close(const Json& params) {
    const std::string uri = uri_param(params);
    documents_.erase(uri);
    due_.erase(uri);
    // The editor keeps the diagnostics it was last sent, so an empty list clears them. A compile
    // still running for this URI finds no document when it ends, and its result is dropped.
    send({{"jsonrpc", "2.0"},
          {"method", "textDocument/publishDiagnostics"},
          {"params", {{"uri", uri}, {"diagnostics", Json::array()}}}});
}

Document& Server::document(const Json& params) {
    const auto found = documents_.find(uri_param(params));
    if (found == documents_.end()) throw RequestError{error_code::request_failed, "the document is not open"};
    return *found->second;
}

// Gives the document with an analysis of its present text, blocking until there is one. A running
// compile is waited for even when it is another document's; if it did not bring the analysis, the
// compile is done here, on the loop's thread.
Document& Server::analysed(const Json& params) {
    Document& doc = document(params);
    // The compile running may be this very version's.
    if (!doc.analysed() && compiling_) finish_compile(true);
    if (!doc.analysed()) analyse_now(doc);
    return doc;
}

// Answers from the earlier analysis where that still holds before `end`, so that an edit further
// down does not make a hover wait for a compile. Otherwise the present text is analysed first.
// With `notes` set, the notes of whichever analysis is used are completed before the answer.
Json Server::answer_analysed(const Json& params, std::size_t end,
                             const std::function<Json(const Document&)>& answer, bool notes) {
    Document& doc = document(params);
    if (notes && doc.previous_stands_in_before(end)) notes_now(doc, true);
    // `previous` is not read, but it lives until the answer has been made from the document.
    if (const auto previous = doc.previous_analysis_before(end, notes)) return answer(doc);
    Document& current = analysed(params);
    if (notes) notes_now(current, false);
    return answer(current);
}

// Blocks until the chosen analysis has its notes or their compile has failed. When another text's
// notes are being compiled, the first round only waits for those, and the second starts and awaits
// the ones wanted.
void Server::notes_now(Document& document, bool previous) {
    const auto waiting = [&]() -> const Analysis* {
        const Analysis* a = previous ? document.previous_analysis() : document.analysis();
        return a != nullptr && a->notes_pending && a->text != nullptr ? a : nullptr;
    };
    // Those of another text first, then these (failed, the analysis answers as it is).
    while (const Analysis* a = waiting()) {
        if (!noting_) start_notes(document, a->text);
        // Worked out before finish_notes(), which empties noting_. The text is compared as well as
        // the URI, since the running compile may be for an older text of the same document.
        const bool these = noting_->uri == document.uri() && noting_->text == a->text;
        finish_notes(true);
        if (these) return;
    }
}

InstrumentPlaces Server::places_for(const Document& document) const {
    InstrumentPlaces places;
    places.working_folder = options_.working_folder;
    // A document without a file path is treated as if it lay in the working folder.
    places.document_folder = document.path() ? directory_of(*document.path()) : options_.working_folder;
    return places;
}

AnalysisSettings Server::settings_for(const Document& document) const {
    AnalysisSettings settings;
    settings.places = places_for(document);
    settings.sound = options_.sound;
    settings.score_name = document.path() ? base_name(*document.path()) : "SCORE.FTM";
    return settings;
}

// Compiles on the loop's thread, so no message is handled meanwhile. The notes are left out to
// keep that wait short; they follow through notes_now() or the quiet compile.
void Server::analyse_now(Document& document) {
    install(document, std::make_unique<Analysis>(
                          analyse(document.shared_text(), settings_for(document), Music::without_notes)));
}

// Both ways of compiling end here. The due entry goes, or the same text would be compiled once
// more, and the quiet time before the notes begins again.
void Server::install(Document& document, std::unique_ptr<Analysis> analysis) {
    // The earlier text's analysis is freed once the diagnostics are out.
    const std::unique_ptr<Analysis> earlier = document.set_analysis(std::move(analysis));
    due_.erase(document.uri());
    send({{"jsonrpc", "2.0"},
          {"method", "textDocument/publishDiagnostics"},
          {"params", diagnostics_params(document)}});
    notes_after_ = Inbox::Clock::now() + kNotesQuiet;
}

// noting_ must be empty: replacing a Compile whose thread has not been joined would end the
// program. Both callers see to that.
void Server::start_notes(Document& document, const std::shared_ptr<const std::string>& text) {
    std::promise<Analysis> promise;
    Compile& c = noting_.emplace(document.uri(), document.version(), promise.get_future());
    c.text = text;
    c.thread = std::thread(
        [this, promise = std::move(promise), text = c.text, settings = settings_for(document)]() mutable {
            try {
                Analysis whole = analyse(text, settings, Music::whole);
                whole.note_at(0, 0);  // its notes by place, sorted here rather than at the first hover
                promise.set_value(std::move(whole));
            } catch (...) {
                // An exception that left the thread would end the program; through the promise it
                // comes out of get() on the loop's thread instead.
                promise.set_exception(std::current_exception());
            }
            // Comes after the promise is fulfilled, so that the loop, once woken, finds the result
            // ready.
            inbox_.poke();
        });
}

// Empties the slot and gives back its finished compile, or nothing when none runs or, without
// `wait`, when it is not done yet. With `wait`, the join does the waiting; without it, the thread
// has little left to do but its poke.
std::optional<Server::Compile> Server::take_finished(std::optional<Compile>& running, bool wait) {
    if (!running) return std::nullopt;
    if (!wait && running->analysis.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return std::nullopt;
    std::optional<Compile> done = std::exchange(running, std::nullopt);
    done->thread.join();
    return done;
}

// Puts the finished notes into their document. One closed meanwhile is not found, and the result
// is dropped; a failure is logged and passed on to the document with the text it concerns.
void Server::finish_notes(bool wait) {
    std::optional<Compile> finished = take_finished(noting_, wait);
    if (!finished) return;
    Compile& done = *finished;
    const auto found = documents_.find(done.uri);
    try {
        // What it replaces is freed with it at the end.
        auto whole = std::make_unique<Analysis>(done.analysis.get());
        if (found != documents_.end()) found->second->add_notes(whole);
    } catch (const RequestError& e) {
        std::fprintf(stderr, "melo lsp: the notes of %s: %s\n", done.uri.c_str(), e.message.c_str());
        if (found != documents_.end()) found->second->notes_failed(done.text);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "melo lsp: the notes of %s: %s\n", done.uri.c_str(), e.what());
        if (found != documents_.end()) found->second->notes_failed(done.text);
    }
}

// A document whose analysis waits for its notes.
Document* Server::waiting_for_notes() const {
    for (const auto& [uri, document] : documents_) {
        const Analysis* a = document->analysis();
        if (a != nullptr && a->notes_pending && a->text != nullptr) return document.get();
    }
    return nullptr;
}

void Server::start_quiet_notes() {
    // notes_after_ moves on with every message handled and every analysis installed: after
    // messages at 0 and 100 ms, the notes start no sooner than 250 ms.
    if (noting_ || Inbox::Clock::now() < notes_after_) return;
    if (Document* document = waiting_for_notes()) start_notes(*document, document->analysis()->text);
}

// compiling_ must be empty, for the same reason as noting_ in start_notes(). The due entry is
// taken out before the compile starts, so one found there when it ends means that the text changed
// or was opened again meanwhile.
void Server::start_compile(Document& document) {
    due_.erase(document.uri());
    std::promise<Analysis> promise;
    Compile& c = compiling_.emplace(document.uri(), document.version(), promise.get_future());
    c.thread = std::thread([this, promise = std::move(promise), text = document.shared_text(),
                            settings = settings_for(document)]() mutable {
        try {
            promise.set_value(analyse(text, settings, Music::without_notes));
        } catch (...) {
            promise.set_exception(std::current_exception());
        }
        // The result is in: the server's wait for messages ends.
        inbox_.poke();
    });
    document.lines();  // the positions of the diagnostics, found meanwhile
}

// A std::thread destroyed before it is joined ends the program, and both threads still poke
// inbox_, so they must finish before the members go. This waits for the compiles to run to their
// end.
Server::~Server() {
    if (compiling_) compiling_->thread.join();
    if (noting_) noting_->thread.join();
}

// Installs the result of the background compile if it still fits its document. A failed compile is
// only logged: no analysis is installed and no diagnostics are sent.
void Server::finish_compile(bool wait) {
    std::optional<Compile> finished = take_finished(compiling_, wait);
    if (!finished) return;
    Compile& done = *finished;
    try {
        auto analysis = std::make_unique<Analysis>(done.analysis.get());
        const auto found = documents_.find(done.uri);
        // A document changed meanwhile is due again: its new text compiles next.
        if (found != documents_.end() && found->second->version() == done.version && !due_.contains(done.uri))
            install(*found->second, std::move(analysis));
    } catch (const RequestError& e) {
        std::fprintf(stderr, "melo lsp: compiling %s: %s\n", done.uri.c_str(), e.message.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "melo lsp: compiling %s: %s\n", done.uri.c_str(), e.what());
    }
}

// The earliest moment at which the loop has work without a message, or none, and then only a
// message or a poke wakes it. Notes count only while no other notes are being compiled.
std::optional<Inbox::Clock::time_point> Server::next_deadline() const {
    std::optional<Inbox::Clock::time_point> next;
    if (!noting_ && waiting_for_notes() != nullptr) next = notes_after_;
    for (const auto& [uri, when] : due_) next = next ? std::min(*next, when) : when;
    return next;
}

void Server::publish_due() {
    const auto now = Inbox::Clock::now();
    // The URIs are copied out first, because starting a compile erases from due_, which must not
    // happen while it is walked.
    std::vector<std::string> ready;
    for (const auto& [uri, when] : due_)
        if (when <= now) ready.push_back(uri);
    for (const std::string& uri : ready) {
        // The compile started in one round stops the next: of two scores due together the second
        // keeps its entry and starts after the first has finished.
        if (compiling_) return;  // the others wait their turn
        const auto found = documents_.find(uri);
        if (found == documents_.end()) {
            due_.erase(uri);
            continue;
        }
        start_compile(*found->second);
    }
}

void Server::send(const Json& message) { send_text(Dispatcher::text_of(message)); }

void Server::send_text(const std::string& body) {
    // After one failed write nothing more is written, and run() ends with status 1.
    if (output_gone_) return;
    if (!write_message(out_fd_, body)) output_gone_ = true;
}

void Server::receive(Incoming& in) {
    if (in.status == ReadStatus::malformed) {
        // The id of a message that could not be parsed is unknown, so the error goes out with a
        // null one.
        send(Dispatcher::error_response(nullptr, error_code::parse_error, in.why));
        return;
    }
    if (auto response = dispatcher_.handle(std::move(in.body))) send_text(*response);
    // Counted from the end of the handling, so a slow request does not use up the quiet time.
    notes_after_ = Inbox::Clock::now() + kNotesQuiet;
}

int Server::run() {
    for (;;) {
        // A burst of messages is read to its end before a compile, so only
        // the last of several quick changes is compiled.
        // While a compile runs, the wait ends with it (it pokes the inbox).
        finish_compile(false);
        finish_notes(false);
        // While a compile runs no other can start, so a due time would only wake the loop for
        // nothing; the poke at its end does so instead.
        const auto deadline = compiling_ ? std::nullopt : next_deadline();
        // A deadline already past is acted on without waiting, but only when no message is there:
        // messages go first.
        const bool waiting = deadline.has_value() && inbox_.empty() && *deadline <= Inbox::Clock::now();
        std::optional<Incoming> in = waiting ? std::nullopt : inbox_.next(deadline);
        if (in) {
            // The input ended without "exit"; as there, only an earlier "shutdown" makes the
            // status 0.
            if (in->status == ReadStatus::end) return stage_ == Stage::shut_down ? 0 : 1;
            receive(*in);
            if (exit_status_) return *exit_status_;
            if (output_gone_) return 1;
            continue;
        }
        // The wait may have ended with a poke, so results are taken in again before new work is
        // chosen. Otherwise compiling_ would still be set and publish_due() would start nothing.
        finish_compile(false);
        finish_notes(false);
        publish_due();
        start_quiet_notes();
        if (output_gone_) return 1;
    }
}

}  // namespace melo::lsp
