#pragma once
// The record store: finished recordings are MP3 files in one directory of the data
// directory, their playing times short texts in the key/value store. Holds no state:
// every operation looks at the disk and the store afresh. Main thread.

#include <stdexcept>
#include <string>
#include <vector>

namespace recordings {

class RecordStoreError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class RecordsListTools {
  public:
    static constexpr const char* PP_PREFIX = "reclen_";

    struct Record {
        std::string recordName;
        std::string recordLength;
    };

    // Every "*.mp3" file of the records directory, newest first (creation time); links
    // and files that name no valid record (".mp3") are left out.
    static std::vector<Record> GetRecords();
    static std::string GetAbsFilenameForRecord(const std::string& recordName);
    // The first free default name: "Trap", "Trap(1)", "Trap(2)", ...
    static std::string GenerateDefaultRecordName(const std::string& presetName);
    static bool IsRecordExists(const std::string& recordName);
    static std::string GetTempRecordAbsFilename();
    static std::string GetRecordName(const std::string& recordAbsFilename);
    // Moves the temp record file into the records; never replaces an existing record, and
    // never leaves the record and the temp file as one file (docs/data.md).
    static void SaveTmpRecord(const std::string& recordName, const std::string& recordLength);
    static void SaveRecordLength(const std::string& recordName, const std::string& recordLength);
    static std::string GetRecordLength(const std::string& recordName);
    // Deletes the record's file, then its length and its waveform cache. A file already
    // gone is no error; any other failure throws RecordStoreError and leaves the length in
    // place.
    static void DeleteRecord(const std::string& recordName);

    static std::string RecordsDirectory();
};

}  // namespace recordings
