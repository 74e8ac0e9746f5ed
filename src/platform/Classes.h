// Plain part of the platform layer: objects, components, streams and string lists.
#pragma once

#include "SysUtils.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lf {

class EParserError : public Exception {
    using Exception::Exception;
};
class EStreamError : public Exception {
    using Exception::Exception;
};
// "Cannot open file %s"
class EFOpenError : public EStreamError {
public:
    explicit EFOpenError(const std::string& FileName);
};
// "Cannot create file %s"
class EFCreateError : public EStreamError {
public:
    explicit EFCreateError(const std::string& FileName);
};
class EReadError : public EStreamError {
    using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
    using EStreamError::EStreamError;
};
// "List index out of bounds (%d)"
class EStringListError : public Exception {
public:
    explicit EStringListError(std::int64_t Index);
};

class TObject {
public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

enum class TOperation { opInsert, opRemove };

// An owned, named component: an owner frees what it owns, and the components of
// one owner hear of each other's removal.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const noexcept { return FOwner; }
    const std::string& Name() const noexcept { return FName; }
    void SetName(std::string Value) { FName = std::move(Value); }
    std::size_t ComponentCount() const noexcept { return FComponents.size(); }
    TComponent* Components(std::size_t Index) const { return FComponents.at(Index); }

protected:
    virtual void Notification(TComponent* AComponent, TOperation Operation);

private:
    void RemoveComponent(TComponent* AComponent);

    TComponent* FOwner;
    std::string FName;
    std::vector<TComponent*> FComponents;
};

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

// A source of bytes. Read delivers up to Count bytes and says how many it delivered;
// it delivers the full amount unless the data ends.
class TStream : public TObject {
public:
    virtual std::size_t Read(void* Buffer, std::size_t Count) = 0;
    virtual std::size_t Write(const void* Buffer, std::size_t Count) = 0;
    virtual std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) = 0;
    // How many bytes are left to read, when the stream can tell; else -1.
    virtual std::int64_t Remaining() { return -1; }
    std::int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void WriteBuffer(const void* Buffer, std::size_t Count);
};

// A stream over a byte string held in memory. Positions are clamped to the data.
class TStringStream : public TStream {
public:
    TStringStream() = default;
    explicit TStringStream(std::string Data)
        : FData(std::move(Data))
    {
    }
    std::size_t Read(void* Buffer, std::size_t Count) override;
    std::size_t Write(const void* Buffer, std::size_t Count) override;
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
    std::int64_t Remaining() override { return static_cast<std::int64_t>(FData.size() - FPosition); }
    const std::string& DataString() const noexcept { return FData; }

private:
    std::string FData;
    std::size_t FPosition = 0;
};

// A stream over an open file descriptor that it does not own (standard input, say).
class THandleStream : public TStream {
public:
    explicit THandleStream(int Handle)
        : FHandle(Handle)
    {
    }
    std::size_t Read(void* Buffer, std::size_t Count) override;
    std::size_t Write(const void* Buffer, std::size_t Count) override;
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
    std::int64_t Remaining() override;
    int Handle() const noexcept { return FHandle; }

protected:
    int FHandle;
};

// A file opened for reading; a missing file, a directory or one without read
// permission raises EFOpenError.
class TFileStream : public THandleStream {
public:
    explicit TFileStream(const std::string& FileName);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;
};

// A list of byte strings with the platform's text-file rules. Reading splits at
// CR LF, at CR alone and at LF alone; a last line without a break counts; a NUL
// byte ends the text; no bytes give no lines. Writing ends every line with CR LF.
//
// The lines live in one block of memory, each followed by a NUL byte, so that a
// document of a million lines is one allocation and a scanner can stop at the NUL.
// Copies share the block until one of them changes (so a copy is a cheap snapshot).
// At least 16 readable bytes follow the start of every line's NUL.
// A line read through Strings or [] stays valid until the list is changed.
class TStringList : public TObject {
public:
    TStringList() = default;
    TStringList(std::initializer_list<std::string_view> Lines);
    TStringList(const TStringList& Other);
    TStringList& operator=(const TStringList& Other)
    {
        if (&Other != this)
            Assign(Other);
        return *this;
    }
    ~TStringList() override;

    std::size_t Count() const noexcept { return FStore ? FStore->Entries.size() : 0; }
    // Raises EStringListError for an index outside the list.
    std::string_view Strings(std::int64_t Index) const;
    std::string_view operator[](std::size_t Index) const noexcept
    {
        const TEntry& E = FStore->Entries[Index];
        return std::string_view(FStore->Data + E.Offset, E.Length);
    }
    void Put(std::int64_t Index, std::string_view S);
    std::size_t Add(std::string_view S);
    void Insert(std::int64_t Index, std::string_view S);
    void Delete(std::int64_t Index);
    void Clear();
    void Assign(const TStringList& Source);

    // Every line followed by CR LF.
    std::string Text() const;
    void SetText(std::string_view Text);

    void LoadFromStream(TStream& Stream);
    void LoadFromFile(const std::string& FileName);
    void SaveToStream(TStream& Stream) const;

    // Rises with every change, so that a reader can tell whether the lines changed.
    std::uint64_t ChangeCount() const noexcept { return FChangeCount; }

private:
    struct TEntry {
        std::size_t Offset;
        std::size_t Length;
    };
    struct TStore {
        // Bytes kept free after the data, so that a reader may load a few bytes at a
        // time near the end of the last line.
        static constexpr std::size_t Slack = 16;
        TStore() = default;
        TStore(const TStore&) = delete;
        TStore& operator=(const TStore&) = delete;
        ~TStore();
        void Reserve(std::size_t NewCapacity);
        // Stores S (and its NUL) at the end of the block; returns its offset.
        std::size_t Store(std::string_view S);
        // Splits the block's first N bytes into lines in place.
        void SplitInPlace(std::size_t N);

        char* Data = nullptr;
        std::size_t Size = 0;
        std::size_t Capacity = 0;
        std::size_t Garbage = 0;
        std::vector<TEntry> Entries;
    };

    void Changed() noexcept { ++FChangeCount; }
    void CheckIndex(std::int64_t Index, bool AllowEnd) const;
    // The store, of this list alone, ready to be changed.
    TStore& Own();
    static std::shared_ptr<TStore> CopyOf(const TStore& Source);
    void Compact();

    std::shared_ptr<TStore> FStore;
    std::uint64_t FChangeCount = 0;
};

} // namespace lf
