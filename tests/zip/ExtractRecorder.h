/*
 * Records every event a ZipEngine raises, in order, in `events`, copying the entry name, a number
 * and a text according to the event code. Tests can also answer events through its public fields:
 * onDisk decides whether to go on at a disk request, onUnzip edits the preprocessing block in
 * place, `passwords` is a queue of answers to password queries, and abortOnPassword or abortAfter
 * call Abort on the engine. The constructor registers the recorder with the engine it keeps a
 * reference to, so the engine must outlive it.
 */
#pragma once
// An event handler for the reading operations' tests: records every event
// and lets a test answer the ones a handler may answer.

#include "zip/ZipEngine.h"

#include <functional>
#include <string>
#include <vector>

struct RecordedEvent {
    int code = 0;
    std::string name;     // entry name, when the event has one
    int value = 0;        // disk number, skip reason, result
    std::string text;
};

class ExtractRecorder : public IZipEventHandler {
public:
    explicit ExtractRecorder(ZipEngine& engine) : m_engine(engine) { engine.SetEventHandler(this); }

    void OnZipEvent(int code, void* block) override
    {
        RecordedEvent event;
        event.code = code;
        switch (code) {
        case XM_LISTINGFILE:
            // Each case casts `block` to the struct that belongs to its code. A code and struct
            // that do not match would be read as the wrong type.
            event.name = static_cast<ListingFileEvent*>(block)->entry->storedName;
            break;
        case XM_INSERTDISK: {
            auto* disk = static_cast<InsertDiskEvent*>(block);
            event.value = disk->diskNumber;
            event.text = disk->piecePath;
            // Without onDisk every disk request goes on.
            disk->proceed = onDisk ? onDisk(disk->diskNumber) : true;
            break;
        }
        case XM_UNZIPPREPROCESSINGFILE: {
            auto* pre = static_cast<UnzipPreprocessingFileEvent*>(block);
            event.name = pre->entry->storedName;
            event.text = pre->destinationPath;
            // onUnzip can change destinationPath, baseFolder or excluded before the engine acts on
            // them. The recorded text keeps the destination as it was offered.
            if (onUnzip)
                onUnzip(*pre);
            break;
        }
        case XM_SKIPPINGFILE: {
            auto* skip = static_cast<SkippingFileEvent*>(block);
            event.name = skip->entry->storedName;
            event.value = skip->reason;
            event.text = skip->text;
            break;
        }
        case XM_TESTINGFILE:
            event.name = static_cast<TestingFileEvent*>(block)->entry->storedName;
            break;
        case XM_FILESTATUS: {
            auto* status = static_cast<FileStatusEvent*>(block);
            event.name = status->entry->storedName;
            // value is 1 for a finished member and 0 otherwise.
            event.value = status->finished ? 1 : 0;
            break;
        }
        case XM_PROCESSCOMPLETED:
            event.value = static_cast<ProcessCompletedEvent*>(block)->result;
            event.text = static_cast<ProcessCompletedEvent*>(block)->text;
            break;
        case XM_WARNING:
            event.value = static_cast<WarningEvent*>(block)->code;
            event.text = static_cast<WarningEvent*>(block)->text;
            break;
        case XM_QUERYPASSWORD: {
            auto* query = static_cast<QueryPasswordEvent*>(block);
            event.name = query->name;
            // Answers are taken first in, first out, each with retry set. When the queue is empty
            // the query goes unanswered, unless abortOnPassword is set.
            if (!passwords.empty()) {
                query->password = passwords.front();
                query->retry = true;
                passwords.erase(passwords.begin());
            } else if (abortOnPassword) {
                m_engine.Abort();
            }
            break;
        }
        default:
            break;
        }
        // The event is stored after it has been answered, so a query that leads to Abort is still
        // recorded.
        events.push_back(event);
        // The count covers events of every code. With 5, the fifth event and each later one call
        // Abort, and 0 turns this off.
        if (abortAfter > 0 && static_cast<int>(events.size()) >= abortAfter)
            m_engine.Abort();
    }

    std::vector<RecordedEvent> Of(int code) const
    {
        std::vector<RecordedEvent> out;
        for (const RecordedEvent& event : events)
            if (event.code == code)
                out.push_back(event);
        return out;
    }

    std::vector<RecordedEvent> events;
    std::function<bool(int)> onDisk;
    std::function<void(UnzipPreprocessingFileEvent&)> onUnzip;
    std::vector<std::string> passwords;
    bool abortOnPassword = false;
    int abortAfter = 0;

private:
    ZipEngine& m_engine;
};
