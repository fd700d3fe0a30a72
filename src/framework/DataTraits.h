#pragma once
// How the data store writes and reads an object of type T. A type opts in by providing
//   void Serialize(BinaryWriter&) const;   and   void Deserialize(BinaryReader&);
// (with a default constructor), or by specialising DataTraits<T>.

#include "framework/BinaryReader.h"
#include "framework/BinaryWriter.h"

namespace framework {

template <class T>
struct DataTraits {
    static void Write(BinaryWriter& w, const T& value) { value.Serialize(w); }
    static T Read(BinaryReader& r) {
        T value{};
        value.Deserialize(r);
        return value;
    }
};

template <class T>
concept Saveable = requires(BinaryWriter& w, BinaryReader& r, const T& v) {
    DataTraits<T>::Write(w, v);
    { DataTraits<T>::Read(r) } -> std::convertible_to<T>;
};

}  // namespace framework
