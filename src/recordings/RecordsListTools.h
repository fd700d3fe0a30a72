#pragma once
// The record store: finished recordings are MP3 files in one directory of the data
// directory, their playing times short texts in the key/value store. Holds no state:
// every operation looks at the disk and the store afresh. Main thread.

#include <optional>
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
    // The lossless files kept with a record: "<format> <channels>" ("flac 8").
    static constexpr const char* STEMS_PREFIX = "recstems_";
    static constexpr int kMaxStemChannels = 16;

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
    // This process's temp record file: GlobalSettings.TempRecordFilename with the process
    // id before its extension ("record_tmp.4242.mp3"), in the base directory (not among
    // the records). One per process, so that runs sharing a data directory (the app, a
    // render) never write into each other's take. Creates nothing.
    static std::string GetTempRecordAbsFilename();
    // Creates this process's temp record file as a new, empty file for writing and
    // returns its descriptor. Never follows a link and never writes into a file that is
    // there: a regular file of that name (this process's earlier take, or a leftover of a
    // dead process with the same id) is removed first; anything else (a symbolic link, a
    // directory, a device) throws RecordStoreError and is left as it is.
    static int CreateTempRecordFile();
    // Removes this process's temp record file if it is there.
    static void RemoveTempRecord();
    // Where this process's recorder writes the lossless files of a take: beside the temp
    // record, "record_tmp.4242.master.flac" and "record_tmp.4242.ch1.flac" ..
    // ("...chN.flac"); the master first. `extension` is ".flac" or ".wav".
    static std::vector<std::string> GetTempStemAbsFilenames(int channels,
                                                            const std::string& extension);
    // Removes this process's lossless take files, finished or not.
    static void RemoveTempStems();
    // The lossless files of a record, master first ("<name>.master.flac", "<name>.ch1.flac"
    // ...), beside its MP3; empty when it has none.
    static std::vector<std::string> GetStemFiles(const std::string& recordName);
    static bool HasStems(const std::string& recordName) {
        return !GetStemFiles(recordName).empty();
    }
    // At a normal exit: an empty temp record goes; a take nobody saved stays where it is
    // (logged with its path) and comes back as a recovered take at the next start.
    static void KeepTempRecordAtExit();
    // At start-up, before anything records: the temp record files of processes that no
    // longer run (killed while recording, or quit with an unsaved take) become records
    // named "Recovered take <date> <time>" with their length; the whole MP3 frames written
    // are kept and the file is finished so that it decodes. An empty or unreadable leftover
    // is removed. Temp records of running processes stay. Returns the names recovered.
    static std::vector<std::string> RecoverLeftoverTempRecords();
    static std::string GetRecordName(const std::string& recordAbsFilename);
    // Moves the temp record file into the records; never replaces an existing record, and
    // never leaves the record and the temp file as one file (docs/data.md). Complete
    // lossless files of the take follow it; when they cannot, the record is saved without
    // them (logged).
    static void SaveTmpRecord(const std::string& recordName, const std::string& recordLength);
    static void SaveRecordLength(const std::string& recordName, const std::string& recordLength);
    static std::string GetRecordLength(const std::string& recordName);
    // Deletes the record's lossless files and its MP3, then its length and its waveform
    // cache. A file already gone is no error; any other failure throws RecordStoreError and
    // leaves the length in place.
    static void DeleteRecord(const std::string& recordName);

    static std::string RecordsDirectory();

  private:
    // Moves `from` into the records as `recordName` (never replacing a record).
    static void MoveIntoRecords(const std::string& from, const std::string& recordName);
    // Stores the length, then moves `from` into the records as `recordName`; a failed move
    // restores the length key as it was.
    static void MoveRecordWithLength(const std::string& from, const std::string& recordName,
                                     const std::string& recordLength);
    // One leftover temp record into the records; its record name, or nothing when there
    // was nothing to recover (the file was empty and removed).
    static std::optional<std::string> RecoverTake(const std::string& leftover);
    // Moves the complete lossless files written beside the temp record `tempRecord` into the
    // records as those of `recordName`, and notes them; a failure is logged and leaves the
    // record without them.
    static void MoveStemsWithRecord(const std::string& tempRecord, const std::string& recordName);
};

}  // namespace recordings
