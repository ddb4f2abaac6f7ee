// Project object model: objects whose persistent state is their published properties, owning lists
// of them, and the project root that is written to and read from an XML file. A change travels
// from an object through its owning list up to the project.
//
// Make objects with Create<T>(owner) (or a class reference's CreateInstance), end them with Free:
// published child objects are made after construction and freed before destruction.
#pragma once
#include "Lists.h"
#include "Rtti.h"
#include "FSxmldom.h"

class TBaseObjList;

class TProjObj : public TPersistent {
    VCL_CLASS(TProjObj, TPersistent)
public:
    // Owner: the TProjObj or TBaseObjList that holds this object, or nothing.
    using TCreateArg = TObject *;
    explicit TProjObj(TObject *AOwner = nullptr);
    // Makes an instance for every published property whose class is a project object or list.
    void AfterConstruction() override;
    // Frees the value of every published object property.
    void BeforeDestruction() override;

    // Copies every published value and child object of a project object (event handlers stay);
    // ends with Changed. Other sources raise the class library's assign error.
    void Assign(TPersistent *Source) override;
    // One "<Name>value</Name>" line per published property, CRLF between lines, values escaped.
    virtual String GetXMLText();
    // One child element per published property: value text, or the nested object or list.
    virtual void SaveToNode(const IXMLNodePtr &Node);
    // Reads child elements named after published properties; others are skipped. No notifications.
    virtual void LoadFromNode(const IXMLNodePtr &Node);
    // Sets Modified, fires OnChange and notifies the owner, unless loading or locked.
    virtual void Changed();
    // Deletes (and so frees) this object from its owning list.
    virtual void RemoveFromOwner();
    // Index in the owning list, -1 when the owner is no list.
    int IndexInOwner() const;

    TObject *Owner() const { return FOwner; }
    void SetOwner(TObject *Value) { FOwner = Value; }

    bool Modified = false;
    TNotifyEvent OnChange;
    bool Loading = false;
    bool UpdateLock = false;

protected:
    void CreatePublishedObjects();
    void FreePublishedObjects();

private:
    TObject *FOwner = nullptr;
};

// An owning list of project objects.
class TBaseObjList : public TList {
    VCL_CLASS(TBaseObjList, TList)
public:
    using TCreateArg = TObject *;
    explicit TBaseObjList(TObject *AOwner = nullptr);
    ~TBaseObjList() override;

    // Frees the own items, then one new item per source item (same class), assigned from it.
    virtual void Assign(TBaseObjList *Source);
    // One "<ClassName>item text</ClassName>" line per item, CRLF between lines.
    virtual String GetXMLText();
    // One child element per item, named by the item's class name.
    virtual void SaveToNode(const IXMLNodePtr &Node);
    // Replaces the items by one per child element, of the registered class the element names
    // (EClassNotFound "Class %s not found" for an unregistered name).
    virtual void LoadFromNode(const IXMLNodePtr &Node);
    // Sets Modified and notifies the owner, unless loading or locked.
    virtual void Changed();
    // Appends / inserts, takes ownership and reports the item's change. Returns the index.
    virtual int Add(TProjObj *Obj);
    virtual void Insert(int Index, TProjObj *Obj);
    // These free removed items and then report the change.
    virtual void Delete(int Index);
    void Clear() override;
    virtual void Move(int CurIndex, int NewIndex);
    virtual void Exchange(int Index1, int Index2);

    TProjObj *GetItem(int Index) const { return static_cast<TProjObj *>(Get(Index)); }
    int IndexOf(const TProjObj *Obj) const { return TList::IndexOf(const_cast<TProjObj *>(Obj)); }

    TObject *Owner() const { return FOwner; }
    void SetOwner(TObject *Value) { FOwner = Value; }
    bool Modified = false;
    bool Loading = false;
    bool UpdateLock = false;

protected:
    // Frees every item without reporting a change.
    void FreeItems();
    // A new item of class Cls owned by this list; raises when Cls is no project object.
    TProjObj *NewItem(TClass Cls);
    // Loads the items from Node's child elements, each made by ClassOf(element name).
    void LoadItems(const IXMLNodePtr &Node, const std::function<TClass(const String &)> &ClassOf);

private:
    TObject *FOwner = nullptr;
};

// An owning list whose items are all of ItemClass (set by the derived list's constructor).
class TProjObjList : public TBaseObjList {
    VCL_CLASS(TProjObjList, TBaseObjList)
public:
    using TBaseObjList::TBaseObjList;
    // A new ItemClass object, added; returns it.
    TProjObj *AddNew();
    // As the base, but every child element makes an ItemClass object whatever its name.
    void LoadFromNode(const IXMLNodePtr &Node) override;

    TClass ItemClass = nullptr;
};

// The root of a project.
class TBaseProj : public TProjObj {
    VCL_CLASS(TBaseProj, TProjObj)
public:
    explicit TBaseProj(TObject *AOwner = nullptr);
    void Assign(TPersistent *Source) override;
    // The inherited change, then ProjModified (also while loading).
    void Changed() override;
    // Writes the project as an indented UTF-8 XML file: root RootName with attribute "version"
    // (this program's file version, three numbers). Errors raise.
    virtual void SaveToFile(const String &FileName);
    // Reads a file written by SaveToFile (the root's name is not compared). A missing file raises
    // the stream's error, malformed XML an EXMLException with reason, line and column.
    virtual void LoadFromFile(const String &FileName);
    // Hooks for derived projects; empty here.
    virtual void BeforeSave() {}
    virtual void AfterLoad() {}

    String Tag;                 // copied by Assign, otherwise unused
    bool Created = true;        // set by the constructor, copied by Assign
    bool ProjModified = true;
    String RootName = L"ProjName";
    String SavedVersion;
};

// "%d.%d.%d" (ThreeParts) or "%d.%d.%d.%d" of the file's fixed version; empty when it has none.
String GetExeVersionText(const String &FileName, bool ThreeParts);
