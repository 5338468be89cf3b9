#!/usr/bin/python3
"""Writes a profile LUT file: an XMP packet with the profile's attributes and its LUT images.

Usage: make_xmp.py SPEC.json

SPEC: {"path": output file,
       "attributes": "mlutAttributes" (film) or "clutAttributes" (camera),
       "values": {"nsid": "...", ...}    attribute name -> text,
       "images": [png path...]           payload items, base64 of the files' bytes,
       "qualified": true                 items carry xml:lang="x-default" (else plain items),
       "wrap": false                     base64 text broken into 76-character lines}
"""
import base64
import json
import sys
from xml.sax.saxutils import escape

spec = json.load(open(sys.argv[1]))
struct = spec.get("attributes", "mlutAttributes")
lang = ' xml:lang="x-default"' if spec.get("qualified", True) else ""

fields = "".join("      <rdf:%s>%s</rdf:%s>\n" % (k, escape(str(v)), k) for k, v in spec.get("values", {}).items())
items = ""
for image in spec.get("images", []):
    data = open(image, "rb").read()
    text = base64.encodebytes(data).decode() if spec.get("wrap") else base64.b64encode(data).decode()
    items += "         <rdf:li%s>%s</rdf:li>\n" % (lang, text)

packet = """<?xpacket begin="\ufeff" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about="" xmlns:Tessaran="http://ns.tessaran.example/lut/1.0/">
   <Tessaran:%(struct)s.undo>
    <rdf:Seq>
     <rdf:li rdf:parseType="Resource">
%(fields)s     </rdf:li>
    </rdf:Seq>
   </Tessaran:%(struct)s.undo>
   <Tessaran:mlutClutList.undo>
    <rdf:Seq>
     <rdf:li rdf:parseType="Resource">
      <rdf:clutList>
       <rdf:Seq>
%(items)s       </rdf:Seq>
      </rdf:clutList>
     </rdf:li>
    </rdf:Seq>
   </Tessaran:mlutClutList.undo>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>
<?xpacket end="w"?>
""" % {"struct": struct, "fields": fields, "items": items}

with open(spec["path"], "w", encoding="utf-8") as out:
    out.write(packet)
