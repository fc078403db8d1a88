# What a mail reader sees of a message, as JSON: the decoded subject, the
# body, each attachment's name (RFC 2231, and the older RFC 2047 name=), its
# type and its bytes, and the longest line of the raw message.
import base64, email, email.header, json, sys
from email import policy

raw = open(sys.argv[1], 'rb').read()
msg = email.message_from_bytes(raw, policy=policy.default)
out = {
    'subject': str(msg['subject']),
    'to': str(msg['to']),
    'from': str(msg['from']) if msg['from'] else None,
    'date': str(msg['date']),
    'type': msg.get_content_type(),
    'longest': max(len(line) for line in raw.split(b'\n')),
    'defects': len(msg.defects),
    'body': msg.get_body(('plain',)).get_content(),
    'attachments': [],
}
for part in msg.iter_attachments():
    name = part.get_param('name')
    out['attachments'].append({
        'filename': part.get_filename(),
        'name': str(email.header.make_header(email.header.decode_header(name))) if name else None,
        'type': part.get_content_type(),
        'data': base64.b64encode(part.get_payload(decode=True)).decode(),
    })
print(json.dumps(out, ensure_ascii=False))
