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
    std::int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void WriteBuffer(const void* Buffer, std::size_t Count);
};

// A stream over a byte string held in memory. Positions are clamped to the data.
class TStringStream : public TStream {
public:
    TStringStream() = default;
    explicit TStringStream(std::string Data) : FData(std::move(Data)) {}
    std::size_t Read(void* Buffer, std::size_t Count) override;
    std::size_t Write(const void* Buffer, std::size_t Count) override;
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
    const std::string& DataString() const noexcept { return FData; }

private:
    std::string FData;
    std::size_t FPosition = 0;
};

// A stream over an open file descriptor that it does not own (standard input, say).
class THandleStream : public TStream {
public:
    explicit THandleStream(int Handle) : FHandle(Handle) {}
    std::size_t Read(void* Buffer, std::size_t Count) override;
    std::size_t Write(const void* Buffer, std::size_t Count) override;
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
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
class TStringList : public TObject {
public:
    TStringList() = default;
    TStringList(std::initializer_list<std::string> Lines) : FList(Lines) {}
    TStringList(const TStringList& Other) : TObject(), FList(Other.FList) {}
    TStringList& operator=(const TStringList& Other)
    {
        Assign(Other);
        return *this;
    }

    std::size_t Count() const noexcept { return FList.size(); }
    // Raises EStringListError for an index outside the list.
    const std::string& Strings(std::int64_t Index) const;
    const std::string& operator[](std::size_t Index) const noexcept { return FList[Index]; }
    void Put(std::int64_t Index, std::string S);
    std::size_t Add(std::string S);
    void Insert(std::int64_t Index, std::string S);
    void Delete(std::int64_t Index);
    void Clear();
    void Assign(const TStringList& Source);
    void Reserve(std::size_t N) { FList.reserve(N); }

    // Every line followed by CR LF.
    std::string Text() const;
    void SetText(std::string_view Text);

    void LoadFromStream(TStream& Stream);
    void LoadFromFile(const std::string& FileName);
    void SaveToStream(TStream& Stream) const;

    // Rises with every change, so that a reader can tell whether the lines changed.
    std::uint64_t ChangeCount() const noexcept { return FChangeCount; }

    const std::vector<std::string>& Lines() const noexcept { return FList; }

private:
    void Changed() noexcept { ++FChangeCount; }
    void CheckIndex(std::int64_t Index, bool AllowEnd) const;

    std::vector<std::string> FList;
    std::uint64_t FChangeCount = 0;
};

} // namespace lf
