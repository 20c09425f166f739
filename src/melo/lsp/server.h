// The language server: the protocol's life cycle, the open documents, and
// the compile that follows each change once the editor has been quiet for
// the debounce time.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "melo/lsp/dispatcher.h"
#include "melo/lsp/document.h"
#include "melo/lsp/inbox.h"

namespace melo::lsp {

struct ServerOptions {
    std::chrono::milliseconds debounce{5};
    std::optional<std::string> sound;  // the SOUND variable
    std::string working_folder;        // absolute
};

class Server {
public:
    Server(int in_fd, int out_fd, ServerOptions options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Serves until `exit` or the end of the input; the exit status.
    int run();

private:
    enum class Stage { starting, running, shut_down };

    void add_methods();
    void send(const Json& message);
    void send_text(const std::string& body);
    void receive(Incoming& in);

    Json initialize(const Json& params);
    void open(const Json& params);
    void change(const Json& params);
    void close(const Json& params);

    Document& document(const Json& params);
    Document& analysed(const Json& params);
    // A request about the text before `end`: while a new text waits for
    // its compile, answered from the analysis before when that much is
    // unchanged; else from the text's own, compiled first if need be.
    // `notes`: the answer reads the notes, which it waits for.
    Json answer_analysed(const Json& params, std::size_t end,
                         const std::function<Json(const Document&)>& answer, bool notes = false);
    void analyse_now(Document& document);
    AnalysisSettings settings_for(const Document& document) const;
    void install(Document& document, std::unique_ptr<Analysis> analysis);
    // A due document compiles on a thread of its own, one at a time, while
    // requests that need no compile are answered.
    void start_compile(Document& document);
    // Takes the compile's result when it is done (`wait`: waits for it):
    // the document's analysis if it is still the version compiled.
    void finish_compile(bool wait);
    void publish_due();
    // An analysis published without its notes has them compiled on a
    // thread of their own, one at a time, once the editor has sent nothing
    // for a while (as it types, the diagnostics' compile has the machine
    // to itself), or at once for a request that reads them.
    void start_notes(Document& document, const std::shared_ptr<const std::string>& text);
    void start_quiet_notes();
    Document* waiting_for_notes() const;
    void finish_notes(bool wait);
    // Waits for the notes of the document's analysis, compiling them now
    // if none are on the way; `previous`: of the analysis before.
    void notes_now(Document& document, bool previous);
    std::optional<Inbox::Clock::time_point> next_deadline() const;
    InstrumentPlaces places_for(const Document& document) const;

    int out_fd_;
    ServerOptions options_;
    Inbox inbox_;
    Dispatcher dispatcher_;
    Stage stage_ = Stage::starting;
    std::optional<int> exit_status_;
    bool output_gone_ = false;
    PositionEncoding encoding_ = PositionEncoding::utf16;
    bool bar_numbers_ = true;  // inlay hints of bar numbers, off by the client's barNumbers setting
    std::map<std::string, std::unique_ptr<Document>, std::less<>> documents_;
    std::map<std::string, Inbox::Clock::time_point, std::less<>> due_;  // documents to compile, and when
    struct Compile {
        Compile(std::string u, int64_t v, std::future<Analysis> a)
            : uri(std::move(u)), version(v), analysis(std::move(a)) {}
        std::string uri;
        int64_t version;
        std::future<Analysis> analysis;
        std::thread thread;
        std::shared_ptr<const std::string> text;  // the text compiled
    };
    // The compile out of `running`, its thread joined, once its result is
    // in (when `wait`, once it has waited for it); none while it runs.
    static std::optional<Compile> take_finished(std::optional<Compile>& running, bool wait);
    std::optional<Compile> compiling_;
    std::optional<Compile> noting_;
    Inbox::Clock::time_point notes_after_;  // no notes compile starts of its own before
};

}  // namespace melo::lsp
